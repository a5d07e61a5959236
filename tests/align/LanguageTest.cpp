// The language guessed from the text, among those the synthesizer speaks.
#include <gtest/gtest.h>

#include "Language.h"

namespace {

std::vector<QString> Lines(std::initializer_list<const char*> texts) {
    std::vector<QString> out;
    for (const char* t : texts) out.push_back(QString::fromUtf8(t));
    return out;
}

TEST(LanguageTest, GuessesTheLanguageAmongThoseWithAVoice) {
    const auto any = [](const std::string&) { return true; };
    EXPECT_EQ(GuessLanguage(Lines({"Il ragazzo cammina vicino al vecchio ponte.",
                                   "La mattina la ragazza legge una "
                                   "lettera nel piccolo giardino."}),
                            any),
              "it");
    EXPECT_EQ(GuessLanguage(Lines({"Der kleine Hund läuft jeden Morgen über die alte Brücke.",
                                   "Die Kinder spielen im Garten, bis es dunkel wird."}),
                            any),
              "de");
    EXPECT_EQ(GuessLanguage(
                  Lines({"Маленький мальчик идёт по тихой дороге.", "Учитель читает книгу у реки."}), any),
              "ru");
    EXPECT_EQ(GuessLanguage(Lines({"The farmer walks to the market in the morning.",
                                   "His daughter carries a basket of apples."}),
                            any),
              "en");
    // Without a voice for it, and where the text says too little, the old rule holds.
    const auto englishOnly = [](const std::string& code) { return code == "en" || code == "ru"; };
    EXPECT_EQ(GuessLanguage(Lines({"Der kleine Hund läuft jeden Morgen über die alte Brücke."}), englishOnly),
              "en");
    EXPECT_EQ(GuessLanguage(Lines({"1, 2, 3 ё"}), [](const std::string&) { return false; }), "ru");
    EXPECT_EQ(LanguageName("it"), QStringLiteral("Italian (it)"));
    EXPECT_EQ(LanguageName("xx"), QStringLiteral("xx"));
}

}  // namespace
