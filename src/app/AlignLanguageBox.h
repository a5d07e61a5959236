#pragma once
// The language "Align" speaks the text in, beside the button: "Automatic" (guessed from the text)
// or one of the synthesizer's languages. The list and the guess are made when the box is opened
// (the synthesizer and the language models start then, not with the window); after an alignment
// the automatic entry names the language that was used.

#include <QComboBox>
#include <QStringList>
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

    void showPopup() override;

  private:
    void FillLanguages();

    std::function<QStringList()> text_;
    bool filled_ = false;
};
