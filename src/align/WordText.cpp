#include <QString>
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "WordParts.h"
#include "Words.h"

using WordParts::HasSound;

// The words of a line's text and the synthesizer's timing of each (TextWords, declared in
// Words.h): the text split at its spaces, the synthesizer's words merged into the text's, and the
// sound of words spoken as one shared among them.

namespace {

// QString positions of the text's code points, and of its end.
std::vector<int> CodePointStarts(const QString& text) {
    std::vector<int> at;
    for (int i = 0; i < int(text.size()); ++i) {
        if (i > 0 && text[i].isLowSurrogate() && text[i - 1].isHighSurrogate()) continue;
        at.push_back(i);
    }
    at.push_back(int(text.size()));
    return at;
}

// A word of the text: a run of characters between spaces that holds a letter or a digit.
struct TToken {
    int From = 0;
    int To = 0;
    int Letters = 0;
    int Spoken = -1;  // the synthesizer's word it begins, merged with its parts
};

std::vector<TToken> TextTokens(const QString& text) {
    std::vector<TToken> tokens;
    for (int i = 0; i < int(text.size());) {
        if (text[i].isSpace()) {
            ++i;
            continue;
        }
        TToken t{i, i, 0, -1};
        while (t.To < int(text.size()) && !text[t.To].isSpace()) t.Letters += text[t.To++].isLetterOrNumber();
        if (t.Letters > 0) tokens.push_back(t);
        i = t.To;
    }
    return tokens;
}

// Each of the synthesizer's words goes to the word of the text that holds (or follows) its
// first character; one that falls in or before a word already begun is a part of that one.
// Each token learns which of the merged words it begins.
std::vector<TSynthWord> MergeSpoken(const std::vector<TSynthWord>& spoken,
                                    const std::vector<int>& at,
                                    std::vector<TToken>& tokens) {
    const int codePoints = int(at.size()) - 1;
    auto position = [&](int cp) { return at[size_t(std::clamp(cp, 0, codePoints))]; };
    std::vector<TSynthWord> merged;
    int current = -1;
    for (const TSynthWord& s : spoken) {
        const int q = position(s.TextFrom);
        int t = int(std::upper_bound(tokens.begin(), tokens.end(), q,
                                     [](int x, const TToken& k) { return x < k.To; }) -
                    tokens.begin());
        if (t >= int(tokens.size()) || t <= current) t = current;
        if (t < 0) continue;
        if (t == current) {
            TSynthWord& w = merged.back();
            if (HasSound(s)) {
                if (!HasSound(w)) w.SoundStart = s.SoundStart;
                w.SoundEnd = std::max(w.SoundEnd, s.SoundEnd);
            }
            w.Phonemes.insert(w.Phonemes.end(), s.Phonemes.begin(), s.Phonemes.end());
            continue;
        }
        tokens[size_t(t)].Spoken = int(merged.size());
        merged.push_back(s);
        current = t;
    }
    return merged;
}

// Divides the sound of w among the tokens a .. b - 1 by their letters, each cut moved to the
// phoneme nearest to it.
void SplitSound(const TSynthWord& w,
                const std::vector<TToken>& tokens,
                size_t a,
                size_t b,
                std::vector<TSynthWord>& words) {
    int letters = 0;
    for (size_t t = a; t < b; ++t) letters += tokens[t].Letters;
    int before = 0;
    int64_t cut = w.SoundStart;
    for (size_t t = a; t < b; ++t) {
        TSynthWord& out = words[t];
        out.Start = t == a ? w.Start : cut;
        out.SoundStart = t == a ? w.SoundStart : cut;
        before += tokens[t].Letters;
        if (t + 1 == b) {
            cut = w.SoundEnd;
        } else {
            const int64_t even =
                w.SoundStart + (w.SoundEnd - w.SoundStart) * int64_t(before) / int64_t(std::max(1, letters));
            int64_t best = -1;
            for (const int64_t p : w.Phonemes) {
                if (p > out.SoundStart && p < w.SoundEnd &&
                    (best < 0 || std::abs(p - even) < std::abs(best - even)))
                    best = p;
            }
            cut = best >= 0 ? best : std::max(even, out.SoundStart);
        }
        out.SoundEnd = std::max(cut, out.SoundStart);
    }
}

// Words the synthesizer spoke together with the one before (or, at the start, after) share its
// sound by their letters, divided where its phonemes begin.
std::vector<TSynthWord> ShareSound(const std::vector<TToken>& tokens, const std::vector<TSynthWord>& merged) {
    std::vector<TSynthWord> words(tokens.size());
    for (size_t a = 0; a < tokens.size();) {
        size_t b = a + 1;
        while (b < tokens.size() && tokens[b].Spoken < 0) ++b;
        size_t owner = a;
        while (owner < b && tokens[owner].Spoken < 0) ++owner;
        if (owner == b) {
            // Only before the first spoken word: they go with it.
            owner = b;
            while (tokens[owner].Spoken < 0) ++owner;
            b = owner + 1;
            while (b < tokens.size() && tokens[b].Spoken < 0) ++b;
        }
        SplitSound(merged[size_t(tokens[owner].Spoken)], tokens, a, b, words);
        a = b;
    }
    return words;
}

}  // namespace

std::vector<TSynthWord> TextWords(const QString& text, const std::vector<TSynthWord>& spoken) {
    std::vector<TToken> tokens = TextTokens(text);
    if (tokens.empty()) return {};
    const std::vector<TSynthWord> merged = MergeSpoken(spoken, CodePointStarts(text), tokens);
    if (merged.empty()) return {};
    std::vector<TSynthWord> words = ShareSound(tokens, merged);
    for (size_t k = 0; k < words.size(); ++k) {
        int a = k == 0 ? 0 : tokens[k].From;
        int b = k + 1 < words.size() ? tokens[k + 1].From : int(text.size());
        while (a < b && text[a].isSpace()) ++a;
        while (b > a && text[b - 1].isSpace()) --b;
        words[k].TextFrom = a;
        words[k].TextLength = b - a;
        words[k].Phonemes.clear();
    }
    return words;
}

namespace {
const QString& VowelLetters() {
    static const QString vowels =
        QStringLiteral("aeiouy\u0430\u0435\u0451\u0438\u043e\u0443\u044b\u044d\u044e\u044f");
    return vowels;
}
}  // namespace

bool WordParts::OneSyllable(const QString& word) {
    const QString& vowels = VowelLetters();
    int runs = 0;
    bool in = false;
    for (QChar c : word) {
        const bool vowel = vowels.contains(c.toLower());
        runs += vowel && !in;
        in = vowel;
    }
    return runs == 1;
}

namespace {
// The index of a word's last and first letter, quotes and punctuation around it aside (-1 and the
// word's size when it has none).
int LastLetter(const QString& word) {
    int last = int(word.size()) - 1;
    while (last >= 0 && !word[last].isLetter()) --last;
    return last;
}

int FirstLetter(const QString& word) {
    int first = 0;
    while (first < int(word.size()) && !word[first].isLetter()) ++first;
    return first;
}

// Whether a Russian word opens with a voiceless stop or affricate ("п", "т", "к", "ч", "ц").
bool OpensWithVoicelessStop(const QString& word) {
    const int first = FirstLetter(word);
    return first < int(word.size()) &&
           QStringLiteral("\u043f\u0442\u043a\u0447\u0446").contains(word[first].toLower());
}

// Whether a Russian word opens with a plain vowel ("а", "и", "о", "у", "ы", "э"; not "я", "е", "ё",
// "ю", which open with a glide).
bool OpensWithPlainVowel(const QString& word) {
    const int first = FirstLetter(word);
    return first < int(word.size()) &&
           QStringLiteral("\u0430\u0438\u043e\u0443\u044b\u044d").contains(word[first].toLower());
}
}  // namespace

bool WordParts::OpenSyllable(const QString& word) {
    const int last = LastLetter(word);
    return last >= 1 && OneSyllable(word) && VowelLetters().contains(word[last].toLower()) &&
           word[last - 1].isLetter() && !VowelLetters().contains(word[last - 1].toLower());
}

bool WordParts::OpensWithVowel(const QString& word) {
    const int first = FirstLetter(word);
    return first < int(word.size()) && VowelLetters().contains(word[first].toLower());
}

bool WordParts::OpensWithHiss(const QString& word) {
    const int first = FirstLetter(word);
    return first < int(word.size()) &&
           QStringLiteral("\u0441\u0448\u0449\u0444\u0445").contains(word[first].toLower());
}

bool WordParts::NasalThenVowel(const QString& before, const QString& after) {
    const int last = LastLetter(before);
    return last >= 0 && QStringLiteral("\u043c\u043d").contains(before[last].toLower()) &&
           OpensWithPlainVowel(after);
}

bool WordParts::VowelThenVowel(const QString& before, const QString& after) {
    const int last = LastLetter(before);
    return last > FirstLetter(before) && VowelLetters().contains(before[last].toLower()) &&
           OpensWithPlainVowel(after);
}

bool WordParts::SoftThenStop(const QString& before, const QString& after) {
    const int last = LastLetter(before);
    return last >= 1 && before[last].toLower() == QChar(0x044c) && OpensWithVoicelessStop(after);
}

bool WordParts::VowelThenStop(const QString& before, const QString& after) {
    const int last = LastLetter(before);
    return last > FirstLetter(before) && VowelLetters().contains(before[last].toLower()) &&
           OpensWithVoicelessStop(after);
}

bool WordParts::StopThenVoiced(const QString& before, const QString& after) {
    const int last = LastLetter(before), first = FirstLetter(after);
    return last >= 1 && before[last].toLower() == QChar(0x0442) && first < int(after.size()) &&
           (QStringLiteral("\u0432\u043c\u043d").contains(after[first].toLower()) ||
            OpensWithPlainVowel(after));
}

bool WordParts::VowelThenVoicedStop(const QString& before, const QString& after) {
    const int last = LastLetter(before), first = FirstLetter(after);
    return last >= 0 &&
           (before[last].toLower() == QChar(0x0439) || VowelLetters().contains(before[last].toLower())) &&
           first < int(after.size()) && QStringLiteral("\u0431\u0434\u0433").contains(after[first].toLower());
}

bool WordParts::SameStop(const QString& before, const QString& after) {
    const int last = LastLetter(before), first = FirstLetter(after);
    return last >= 1 && first < int(after.size()) && before[last].toLower() == after[first].toLower() &&
           QStringLiteral("\u0431\u0434\u0433\u043f\u0442\u043a").contains(before[last].toLower());
}

bool WordParts::LoneAThenConsonant(const QString& before, const QString& after) {
    const int last = LastLetter(before), first = FirstLetter(after);
    return last >= 0 && last == FirstLetter(before) && before[last].toLower() == QChar(0x0430) &&
           first < int(after.size()) && !VowelLetters().contains(after[first].toLower()) &&
           !QStringLiteral("\u043c\u043d\u043b").contains(after[first].toLower());
}

void WordParts::RussianJoins(const QString& text,
                             const std::vector<TSynthWord>& words,
                             const std::vector<int64_t>& synthHeads,
                             const std::vector<int64_t>& murmurs,
                             const std::vector<int64_t>& tails,
                             std::vector<TJoin>& joins) {
    // A word the synthesizer opens with a voiced closure, after a Russian word that ends otherwise
    // than in a stop (mostly in a vowel, which the synthesizer reduces and a reader does not), or
    // with a voiceless stop's silent one after a vowel: the same vowel drawn out, the warp put the
    // word after 60 to 115 ms early inside it ("окно пишет", "река читает").
    // And one after a short Russian word that ends in its vowel (reduced by the synthesizer alone),
    // or after "а": after the comma before it the reader stresses it and holds it longer than the
    // synthesizer (100 to 140 ms where the word after came 60 to 100 ms early: "рынком, а река").
    // Not before a nasal or "л": the level stays above the fall through them, and the boundary
    // went on into the word's vowel ("а мать", "а лес": 30 to 110 ms late).
    // And a vowel after a nasal or a vowel. And a voiceless stop after a soft consonant. And "в", a
    // nasal or a vowel after a final "т": the reader holds the vowel before the "т" longer than the
    // synthesizer (the word after 96 to 178 ms early, "поёт в", "думает на").
    // And a voiced stop after "й" or a vowel: the reader holds its voiced closure (the word after 50
    // to 80 ms late, inside it: "усталый брат", "долгого дня"). After a consonant the same ran back
    // into that consonant's own closure ("перед дождём", "мать говорит": 40 to 130 ms early).
    // And the same stop after a stop: one closure held for both, its middle the boundary ("перед
    // дождём": 40 to 70 ms late, near the release).
    for (size_t i = 1; i < words.size(); ++i) {
        const QString before = text.mid(words[i - 1].TextFrom, words[i - 1].TextLength);
        const QString after = text.mid(words[i].TextFrom, words[i].TextLength);
        TJoin& j = joins[i];
        j.VoicedAhead =
            tails[i] == 0 && (murmurs[i] > 0 || (synthHeads[i] > 0 && VowelThenStop(before, after)));
        // Before a vowel ("на окне") the short word's vowel runs on into the next one's: the
        // first fall lies in the word after, at its first consonant.
        j.OpenBefore = (OpenSyllable(before) && !OpensWithVowel(after)) || LoneAThenConsonant(before, after);
        j.BreakAhead = tails[i] == 0 && (NasalThenVowel(before, after) || VowelThenVowel(before, after));
        j.SharedAhead = SoftThenStop(before, after);
        j.StopAhead = StopThenVoiced(before, after);
        j.ClosureBehind = VowelThenVoicedStop(before, after);
        j.HeldClosure = SameStop(before, after);
        // After a pause a Russian reader's closure before a stop is short however slow the line (20
        // to 30 ms), and a voiced onset rises out of the noise where the word starts: the head at the
        // reader's pace put "тихий" after "иногда," 50 to 100 ms early, "весёлый" and "дорога" 10 to
        // 25. A voiceless fricative's hiss sinks into the noise ("старый"): it keeps its head. So does
        // the line's first word, after the segment's quiet start: without its head 22 first words of
        // draws 1-3 started 3 to 6 ms later, 18 of them further from their true start.
        if (!OpensWithHiss(after)) j.PauseHead = 0;
    }
}
