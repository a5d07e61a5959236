#include "AlignLanguageBox.h"

#include "Language.h"
#include "SpeechSynth.h"

TAlignLanguageBox::TAlignLanguageBox(QWidget* parent, std::function<QStringList()> text)
    : QComboBox(parent), text_(std::move(text)) {
    setObjectName(QStringLiteral("AlignLanguage"));
    setToolTip(QStringLiteral("The language the text is spoken in for \"Align\""));
    addItem(QStringLiteral("Automatic"), QString());
}

std::string TAlignLanguageBox::Chosen() const { return currentData().toString().toStdString(); }

void TAlignLanguageBox::ShowGuess(const std::string& code) {
    setItemText(0, QStringLiteral("Automatic: %1").arg(LanguageName(code)));
}

void TAlignLanguageBox::FillLanguages() {
    if (filled_) return;
    filled_ = true;
    for (const TSynthLanguage& l : TSpeechSynth::Instance().Languages()) {
        addItem(QStringLiteral("%1: %2").arg(QString::fromStdString(l.Name), QString::fromStdString(l.Code)),
                QString::fromStdString(l.Code));
    }
}

void TAlignLanguageBox::showPopup() {
    FillLanguages();
    const QStringList lines = text_();
    ShowGuess(GuessLanguage(std::vector<QString>(lines.begin(), lines.end()),
                            [](const std::string& code) { return TSpeechSynth::Instance().HasVoice(code); }));
    QComboBox::showPopup();
}
