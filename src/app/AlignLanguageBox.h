#pragma once
// The language "Align" speaks the text in, beside the button: "Automatic" (guessed from the text)
// or one of the synthesizer's languages. The automatic entry names its guess: made again a moment
// after the text changes (not on every key, and only when the text's beginning or its number of
// lines changed) and when the box is opened; after an alignment it names the language used. The
// list of languages is made when the box is first opened (the synthesizer starts then).

#include <QComboBox>
#include <QStringList>
#include <QTimer>
#include <functional>
#include <string>

class TAlignLanguageBox : public QComboBox {
  public:
    // text gives the lines the guess is made from (Memo1's, as they are when the box opens).
    TAlignLanguageBox(QWidget* parent, std::function<QStringList()> text);

    // The language chosen for the next alignment: its code, or empty for "Automatic".
    std::string Chosen() const;
    // Names code on the automatic entry ("Automatic: Italian (it)").
    void ShowGuess(const std::string& code);

    // Call when the text changes: the guess follows a moment later.
    void TextChanged();

    void showPopup() override;

  private:
    void FillLanguages();
    void UpdateGuess();

    std::function<QStringList()> text_;
    bool filled_ = false;
    QTimer guessTimer_;
    QString guessedFor_;  // the text's line count and beginning when the guess was made
};
