// The real window: Qt widgets at their design places, wired to TForm1's handlers, and the desktop
// services TForm1 asks for (dialogs, message boxes, closing, the program's path).
#pragma once

#include <QMainWindow>
#include <functional>
#include <string>
#include <string_view>

#include "app/platform.h"
#include "app/unit1.h"

class QPushButton;
class QStatusBar;

namespace jumelor {

class CodePage;

class MainWindow : public QMainWindow, public IPlatform {
  Q_OBJECT

public:
  // `cp` is the code page of all data text (the system's in the program, another in tests).
  explicit MainWindow(const CodePage& cp, QWidget* parent = nullptr);
  ~MainWindow() override;

  TForm1& Form() { return form_; }

  bool Execute(TFileDialog& dialog) override;
  void MessageBox(std::string_view text, std::string_view caption, int flags) override;
  bool Ask(std::string_view text, std::string_view caption) override;
  bool ReviewDialog(TReviewChoices& choices) override;
  void CloseMainWindow() override;
  std::string ExeName() override;

  // Runs a handler; an error escaping it is shown, and the user chooses to carry on or to end the
  // program.
  void RunHandler(const std::function<void()>& handler);

  // The Qt form of a dialog filter: "Fichier texte|*.txt" gives "Fichier texte (*.txt)".
  static QStringList QtFilters(std::string_view filter);

private:
  QPushButton* AddButton(std::string_view name, const QString& text, QRect place);

  TForm1 form_;
};

}  // namespace jumelor
