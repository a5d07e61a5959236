#include "Language.h"

#include <textcat.h>

#include <QSet>
#include <algorithm>
#include <memory>

namespace {

// Text taken for the guess, bytes: spread over the whole text, enough for the models.
constexpr size_t SampleBytes = 8000;
// Fewer letters, or fewer different words, than these say too little about the language (a
// list of numbered lines, a word repeated): the old rule holds.
constexpr int MinLetters = 40;
constexpr size_t MinDistinctWords = 12;

std::string Sample(const std::vector<QString>& lines) {
    size_t total = 0;
    for (const QString& line : lines) total += size_t(line.size()) + 1;
    // Every step-th line, so that a long text is sampled from beginning to end.
    const size_t step = std::max<size_t>(1, total / SampleBytes);
    std::string text;
    for (size_t i = 0; i < lines.size() && text.size() < SampleBytes; i += step)
        text += lines[i].toUtf8().toStdString() + "\n";
    return text;
}

size_t DistinctWords(const std::vector<QString>& lines) {
    QSet<QString> words;
    for (const QString& line : lines) {
        QString word;
        for (QChar c : line + QLatin1Char(' ')) {
            if (c.isLetter()) {
                word += c.toLower();
            } else if (!word.isEmpty()) {
                words.insert(word);
                word.clear();
                if (size_t(words.size()) >= MinDistinctWords) return size_t(words.size());
            }
        }
    }
    return size_t(words.size());
}

bool HasCyrillic(const std::vector<QString>& lines) {
    for (const QString& line : lines) {
        for (QChar c : line) {
            if (c.script() == QChar::Script_Cyrillic && c.isLetter()) return true;
        }
    }
    return false;
}

}  // namespace

std::vector<std::string> RankLanguages(const std::string& utf8Text) {
    using THandle = std::unique_ptr<void, void (*)(void*)>;
    const THandle handle(special_textcat_Init(SORVELLE_TEXTCAT_DIR "fpdb.conf", SORVELLE_TEXTCAT_DIR),
                         textcat_Done);
    if (!handle) return {};
    candidate_t* candidates = textcat_GetClassifyFullOutput(handle.get());
    if (!candidates) return {};
    const int count = textcat_ClassifyFull(handle.get(), utf8Text.data(), utf8Text.size(), candidates);
    std::vector<std::string> ranked;
    for (int i = 0; i < count; ++i) {
        // Names are language-country-encoding: "en--utf8", "zh-CN-utf8".
        const std::string name = candidates[i].name ? candidates[i].name : "";
        const std::string code = name.substr(0, name.find('-'));
        if (!code.empty()) ranked.push_back(code);
    }
    textcat_ReleaseClassifyFullOutput(handle.get(), candidates);
    return ranked;
}

std::string GuessLanguage(const std::vector<QString>& lines,
                          const std::function<bool(const std::string&)>& hasVoice) {
    const std::string fallback = HasCyrillic(lines) ? "ru" : "en";
    int letters = 0;
    for (const QString& line : lines) {
        for (QChar c : line) letters += c.isLetter() ? 1 : 0;
    }
    if (letters < MinLetters || DistinctWords(lines) < MinDistinctWords) return fallback;
    const std::vector<std::string> ranked = RankLanguages(Sample(lines));
    // Where the models cannot tell between a few languages and the old rule's is one of them, it
    // stays: Russian and English texts are spoken as they always were.
    if (std::find(ranked.begin(), ranked.end(), fallback) != ranked.end()) return fallback;
    for (const std::string& code : ranked) {
        if (hasVoice(code)) return code;
    }
    return fallback;
}

QString LanguageName(const std::string& code) {
    static const struct {
        const char* Code;
        const char* Name;
    } names[] = {{"en", "English"}, {"ru", "Russian"},   {"de", "German"},     {"fr", "French"},
                 {"es", "Spanish"}, {"it", "Italian"},   {"pt", "Portuguese"}, {"nl", "Dutch"},
                 {"pl", "Polish"},  {"uk", "Ukrainian"}, {"cs", "Czech"},      {"fi", "Finnish"},
                 {"sv", "Swedish"}, {"tr", "Turkish"},   {"el", "Greek"},      {"zh", "Chinese"}};
    const QString c = QString::fromStdString(code);
    for (const auto& n : names) {
        if (code == n.Code) return QStringLiteral("%1 (%2)").arg(QLatin1String(n.Name), c);
    }
    return c;
}
