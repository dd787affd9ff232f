// A scripted stand-in for the desktop: answers dialogs from a queue, records every message and dialog.
#pragma once

#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <functional>

#include "app/platform.h"
#include "app/reviewchoices.h"

namespace jumelor::test {

class FakePlatform : public IPlatform {
public:
  struct Message {
    std::string Text;
    std::string Caption;
    int Flags;
  };

  // Next dialog answers: a path confirms, nullopt cancels. A dialog run with no answer queued fails the test.
  void Answer(std::optional<std::string> path) { answers.push_back(std::move(path)); }
  void Cancel() { answers.push_back(std::nullopt); }

  bool Execute(TFileDialog& dialog) override;
  void MessageBox(std::string_view text, std::string_view caption, int flags) override {
    messages.push_back({std::string(text), std::string(caption), flags});
  }
  // A question: the next scripted answer (a question with none queued fails the test); each is recorded.
  bool Ask(std::string_view text, std::string_view caption) override;
  // The dialog "Lignes à vérifier": `review` plays the person (by default it accepts nothing) and
  // answers "Enregistrer" (true) or "Annuler"; each dialog's items are recorded as it opened.
  bool ReviewDialog(TReviewChoices& choices) override {
    reviewsShown.push_back(choices.Items());
    return review ? review(choices) : true;
  }
  void CloseMainWindow() override { ++closeRequests; }
  std::string ExeName() override { return exeName; }

  // The state the user leaves the next confirmed dialog's check box in; unset: as the dialog showed it.
  std::optional<bool> nextCheck;

  std::deque<std::optional<std::string>> answers;
  std::deque<bool> replies;         // to the questions, in order
  std::vector<Message> questions;  // each question as it was asked
  std::vector<TFileDialog> dialogsRun;  // each dialog as it was when run
  std::function<bool(TReviewChoices&)> review;
  std::vector<std::vector<TReviewChoices::TItem>> reviewsShown;
  std::vector<Message> messages;
  int closeRequests = 0;
  std::string exeName = "/nowhere/jumelor";
};

}  // namespace jumelor::test
