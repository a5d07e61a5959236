#include "AlignLanguageBox.h"

#include "Language.h"
#include "SpeechSynth.h"

namespace {

// The pause in typing after which the guess is made again, and how much of the text's beginning
// tells whether it is another text.
constexpr int GuessDelayMs = 1500;
constexpr int KeyChars = 4000;

}  // namespace

TAlignLanguageBox::TAlignLanguageBox(QWidget* parent, std::function<QStringList()> text)
    : QComboBox(parent), text_(std::move(text)) {
    setObjectName(QStringLiteral("AlignLanguage"));
    setToolTip(QStringLiteral("The language the text is spoken in for \"Align\""));
    addItem(QStringLiteral("Automatic"), QString());
    guessTimer_.setSingleShot(true);
    guessTimer_.setInterval(GuessDelayMs);
    connect(&guessTimer_, &QTimer::timeout, this, [this] { UpdateGuess(); });
}

void TAlignLanguageBox::TextChanged() { guessTimer_.start(); }

void TAlignLanguageBox::UpdateGuess() {
    const QStringList lines = text_();
    QString key = QString::number(lines.size());
    for (const QString& line : lines) {
        if (key.size() >= KeyChars) break;
        key += QLatin1Char('\n') + line;
    }
    if (key == guessedFor_) return;
    guessedFor_ = key;
    ShowGuess(GuessLanguage(std::vector<QString>(lines.begin(), lines.end()),
                            [](const std::string& code) { return TSpeechSynth::Instance().HasVoice(code); }));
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
