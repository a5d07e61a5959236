#pragma once
// Stage: language. In: the lines' text. Out: the language to speak it in, as the speech
// synthesizer names it ("en", "ru", "it", ...): guessed from the text's letter sequences by
// libexttextcat's language models, the likeliest language that the synthesizer has a voice for.
// Where the text says too little to tell, Cyrillic text is Russian and any other English.

#include <QString>
#include <functional>
#include <string>
#include <vector>

// hasVoice tells whether the synthesizer speaks a language.
std::string GuessLanguage(const std::vector<QString>& lines,
                          const std::function<bool(const std::string&)>& hasVoice);

// The languages libexttextcat finds in the text, likeliest first, as language codes ("en", "de",
// "zh"); empty when the text is too short or like none of them.
std::vector<std::string> RankLanguages(const std::string& utf8Text);

// "English (en)" for the languages the editor knows by name, the code alone for others.
QString LanguageName(const std::string& code);
