// The real window on Qt's offscreen platform: design values, focus order, the dialogs as configured,
// a load driven through the real open dialog and real message boxes.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QStatusBar>
#include <QTimer>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>

#include "app/fieldnames.h"
#include "app/qt/mainwindow.h"
#include "gui/guisupport.h"
#include "support/testsupport.h"

namespace jumelor::test {
namespace {


class WindowTest : public ::testing::Test {
protected:

  QPushButton* Button(const char* name) {
    auto* b = window.findChild<QPushButton*>(QString::fromLatin1(name));
    // EXPECT rather than ASSERT, since ASSERT macros return without a value and cannot be used in
    // a function that returns a pointer. Callers that go on after a null must check it themselves.
    EXPECT_NE(b, nullptr) << name;
    return b;
  }

  // Field names as start-up would leave them, without needing files beside the test program.
  void SetTeacherNames() {
    window.Form().Session.Teachers.FieldNames.Add("NOM");
    window.Form().Session.Teachers.FieldNames.Add("PRéNOM");
  }

  QApplication& app = App();  // before any widget
  // Declared before the window, so it is destroyed after it: the folder outlives the window that
  // was given paths inside it.
  TempDir dir;
  MainWindow window{Utf8Cp()};
};

TEST_F(WindowTest, DesignValues) {
  window.show();
  EXPECT_EQ(window.windowTitle(), QStringLiteral("Jumelor"));
  EXPECT_EQ(window.pos(), QPoint(125, 199));
  EXPECT_EQ(window.size(), QSize(430, 507));

  // Each QRect is left, top, width, height. Button4 spans 212 to 304 and Button3 starts at 328, so
  // on screen Button4 sits above Button3 although its number is higher.
  struct {
    const char* name;
    QRect place;
    const char* text;
  } buttons[] = {
      {"Button1", {11, 13, 381, 80}, "Charger le fichier des identifiants ENT: ENT-Identifiants-xxxxxxx.csv"},
      {"Button2", {11, 112, 381, 85}, "Charger le fichier EXP_ELEVE.txt issu de Pronote"},
      {"Button3", {11, 328, 381, 71}, "Fusionner élèves et responsables"},
      {"Button4", {11, 212, 380, 93}, "Charger le fichier EXP_PROFESSEUR.txt issu de Pronote"},
      {"Button5", {11, 412, 377, 60}, "Fusionner professeurs"},
  };
  for (const auto& b : buttons) {
    SCOPED_TRACE(b.name);
    QPushButton* w = Button(b.name);
    ASSERT_NE(w, nullptr);
    // Mapped to the window's own coordinates, so the check does not depend on which widget is the
    // button's parent.
    EXPECT_EQ(QRect(w->mapTo(&window, QPoint(0, 0)), w->size()), b.place);
    EXPECT_EQ(w->text(), QString::fromUtf8(b.text));
  }

  auto* status = window.findChild<QStatusBar*>(QStringLiteral("StatusBar1"));
  ASSERT_NE(status, nullptr);
  // The bar fills the bottom 20 pixels of the 507-pixel window: 507 - 20 = 487.
  EXPECT_EQ(status->geometry(), QRect(0, 487, 430, 20));
  EXPECT_EQ(status->focusPolicy(), Qt::NoFocus);
  auto* text = status->findChild<QLabel*>(QStringLiteral("StatusText"));
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->text(), QStringLiteral("Jumelor V3, par l'équipe Jumelor, 2011"));
}

TEST_F(WindowTest, ButtonsKeepTheirPlaceOnResize) {
  window.show();
  const QRect before = Button("Button5")->geometry();
  window.resize(700, 800);
  // Lets pending resize and layout events be delivered before the positions are read.
  QApplication::processEvents();
  EXPECT_EQ(Button("Button5")->geometry(), before);
  EXPECT_EQ(Button("Button1")->geometry(), QRect(11, 13, 381, 80));
  auto* status = window.findChild<QStatusBar*>(QStringLiteral("StatusBar1"));
  // Unlike the buttons, the bar follows the window: full width 700, top at 800 - 20 = 780.
  EXPECT_EQ(status->geometry(), QRect(0, 780, 700, 20));
}

TEST_F(WindowTest, TabVisitsTheButtonsInHandlerOrder) {
  window.show();
  window.activateWindow();
  // QApplication::focusWidget() gives null while no window of the program is active, and the loop
  // below dereferences it.
  QApplication::setActiveWindow(&window);
  Button("Button1")->setFocus();
  QApplication::processEvents();
  ASSERT_EQ(QApplication::focusWidget(), Button("Button1"));
  QStringList visited;
  // Five presses for five buttons: the last must wrap round to Button1, which shows that nothing
  // else, the status bar included, takes a turn.
  for (int i = 0; i < 5; ++i) {
    QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
    // sendEvent delivers at once, so the focus has already moved when the next line reads it. The
    // key goes to whichever widget holds the focus at that moment.
    QApplication::sendEvent(QApplication::focusWidget(), &tab);
    visited << QApplication::focusWidget()->objectName();
  }
  // The order follows the numbers, not the screen: from top to bottom it would be Button4 before
  // Button3.
  EXPECT_EQ(visited.join(QLatin1Char(',')), QStringLiteral("Button2,Button3,Button4,Button5,Button1"));
}

TEST_F(WindowTest, EachDialogIsConfigured) {
  struct {
    // A reference to the form's own dialog, so the FileName compared after the run is the one
    // Execute works on.
    TFileDialog& dialog;
    const char* name;
    QFileDialog::AcceptMode mode;
    const char* suffix;
    const char* filter;
    const char* initialName;
  } cases[] = {
      {window.Form().OpenDialog1, "OpenDialog1", QFileDialog::AcceptOpen, "txt", "Fichier texte (*.txt)",
       "EXP_PROFESSEUR"},
      {window.Form().OpenDialog2, "OpenDialog2", QFileDialog::AcceptOpen, "csv", "Tableur texte (*.csv)", ""},
      {window.Form().OpenDialog3, "OpenDialog3", QFileDialog::AcceptOpen, "txt", "Fichier texte (*.txt)", "EXP_ELEVE"},
      {window.Form().SaveDialog1, "SaveDialog1", QFileDialog::AcceptSave, "csv", "Tableur texte (*.csv)",
       "fusion_eleves_parents_pronote"},
      {window.Form().SaveDialog2, "SaveDialog2", QFileDialog::AcceptSave, "csv", "Tableur texte (*.csv)",
       "fusion_profs_pronote"},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Without this flag a dialog that never opened would pass, since none of the checks in the
    // callback would have run.
    bool seen = false;
    WhenModal<QFileDialog>([&](QFileDialog* d) {
      seen = true;
      EXPECT_EQ(d->objectName(), QString::fromLatin1(c.name));
      EXPECT_EQ(d->acceptMode(), c.mode);
      EXPECT_EQ(d->fileMode(), QFileDialog::AnyFile);
      EXPECT_TRUE(d->testOption(QFileDialog::DontUseNativeDialog));
      // The option must be set on the save dialogs and unset on the open ones; the comparison
      // covers both cases.
      EXPECT_EQ(d->testOption(QFileDialog::DontConfirmOverwrite), c.mode == QFileDialog::AcceptSave);
      EXPECT_EQ(d->defaultSuffix(), QString::fromLatin1(c.suffix));
      EXPECT_EQ(d->nameFilters(), QStringList{QString::fromLatin1(c.filter)});
      auto* edit = d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
      ASSERT_NE(edit, nullptr);
      EXPECT_EQ(edit->text(), QString::fromLatin1(c.initialName));
      d->reject();
    });
    // A cancelled dialog must leave the earlier choice alone, so the name is kept for comparison.
    const std::string before = c.dialog.FileName;
    EXPECT_FALSE(window.Execute(c.dialog));
    EXPECT_TRUE(seen);
    EXPECT_EQ(c.dialog.FileName, before);
  }
}

// Qt's own words in the dialogs are French too, whatever the user's locale: what a user reads in the
// open and save dialogs a button brings up, and on the message box's button.
TEST_F(WindowTest, DialogsSpeakFrench) {
  SetTeacherNames();
  window.show();
  const auto label = [](QWidget* w, const char* name) {
    auto* l = w->findChild<QLabel*>(QString::fromLatin1(name));
    // A missing label or button gives a visible word in the joined text, so the comparison fails
    // readably instead of crashing on null.
    return l ? l->text() : QStringLiteral("(absent)");
  };
  const auto button = [](QWidget* w, QDialogButtonBox::StandardButton which) {
    auto* box = w->findChild<QDialogButtonBox*>();
    QPushButton* b = box ? box->button(which) : nullptr;
    return b ? b->text() : QStringLiteral("(absent)");
  };
  QStringList openWords, saveWords;
  WhenModal<QFileDialog>([&](QFileDialog* d) {
    openWords << label(d, "lookInLabel") << label(d, "fileNameLabel") << label(d, "fileTypeLabel")
              << button(d, QDialogButtonBox::Open) << button(d, QDialogButtonBox::Cancel);
    // The name given does not exist: the load says so in a message box.
    TypeAndAccept(d, dir.File("absent.txt"));
    // Arming after the name is accepted is early enough: the load starts only when this callback
    // has returned and the file dialog has closed.
    WhenModal<QMessageBox>([&](QMessageBox* m) {
      openWords << m->button(QMessageBox::Ok)->text();
      m->accept();
    });
  });
  Button("Button4")->click();
  WhenModal<QFileDialog>([&](QFileDialog* d) {
    saveWords << button(d, QDialogButtonBox::Save) << button(d, QDialogButtonBox::Cancel);
    d->reject();
  });
  window.Execute(window.Form().SaveDialog2);
  // The words are compared in the order they were gathered, the message box's OK last. The "&"
  // marks the keyboard shortcut and is part of the text.
  EXPECT_EQ(openWords.join(QLatin1Char('|')).toStdString(),
            "Voir dans :|&Nom de fichier :|Fichiers de type :|&Ouvrir|Annuler|OK");
  EXPECT_EQ(saveWords.join(QLatin1Char('|')).toStdString(), "&Enregistrer|Annuler");
}

TEST_F(WindowTest, OpenDialogTakesANameThatDoesNotExistAndAddsTheSuffix) {
  bool seen = false;
  WhenModal<QFileDialog>([&](QFileDialog* d) {
    seen = true;
    // Typed without a suffix: "nouveau" becomes "nouveau.csv" through OpenDialog2's default
    // suffix.
    TypeAndAccept(d, dir.File("nouveau"));
  });
  ASSERT_TRUE(window.Execute(window.Form().OpenDialog2));
  EXPECT_TRUE(seen);
  EXPECT_EQ(window.Form().OpenDialog2.FileName, dir.File("nouveau.csv"));
}

TEST_F(WindowTest, SaveDialogReplacesWithoutAsking) {
  // The file must exist already, otherwise there would be no overwrite to ask about and the test
  // would prove nothing.
  const std::string existing = dir.Write("fusion.csv", "old");
  WhenModal<QFileDialog>([&](QFileDialog* d) { TypeAndAccept(d, existing); });
  ASSERT_TRUE(window.Execute(window.Form().SaveDialog2));
  EXPECT_EQ(window.Form().SaveDialog2.FileName, existing);
}

TEST_F(WindowTest, LoadThroughTheRealDialogThenAMessageForAMissingFile) {
  SetTeacherNames();
  window.show();
  const std::string profs = dir.Write("EXP_PROFESSEUR.txt", "Civilité;NOM;Prénom\r\nM.;Moulin;Cédric\r\n");
  WhenModal<QFileDialog>([&](QFileDialog* d) {
    EXPECT_EQ(d->objectName(), QStringLiteral("OpenDialog1"));
    TypeAndAccept(d, profs);
  });
  Button("Button4")->click();
  TForm1& form = window.Form();
  ASSERT_TRUE(form.Session.Teachers.Loaded);
  EXPECT_EQ(form.Session.Teachers.FileName, profs);
  EXPECT_EQ(form.Session.Teachers.Columns[1][0], "Moulin");
  EXPECT_EQ(form.Session.Teachers.Columns[2][0], "Cédric");

  // A name that does not exist: the dialog takes it, the load tells it cannot read it.
  const std::string absent = dir.File("absent.txt");
  QString shown;
  WhenModal<QFileDialog>([&](QFileDialog* d) {
    TypeAndAccept(d, absent);
    WhenModal<QMessageBox>([&](QMessageBox* box) {
      shown = box->text();
      EXPECT_EQ(box->windowTitle(), QStringLiteral("Hélas..."));
      EXPECT_EQ(box->icon(), QMessageBox::NoIcon);
      EXPECT_EQ(box->textFormat(), Qt::PlainText);
      EXPECT_EQ(box->buttons().size(), 1);
      box->button(QMessageBox::Ok)->click();
    });
  });
  Button("Button4")->click();
  EXPECT_EQ(shown, QString::fromStdString("Impossible de charger " + absent));
  EXPECT_FALSE(form.Session.Teachers.Loaded);
  EXPECT_EQ(form.Session.Teachers.Columns[1][0], "Moulin");
  EXPECT_TRUE(window.isVisible());
}

TEST_F(WindowTest, MessagesShowMarkupAsPlainText) {
  QString shown;
  WhenModal<QMessageBox>([&](QMessageBox* box) {
    shown = box->text();
    // text() returns the raw string whatever the format, so this check is the one that shows the
    // tags are not rendered: QMessageBox would otherwise guess from the content.
    EXPECT_EQ(box->textFormat(), Qt::PlainText);
    box->button(QMessageBox::Ok)->click();
  });
  window.MessageBox("Champ <b>NOM</b> & co", "Hélas...", 0);
  EXPECT_EQ(shown, QStringLiteral("Champ <b>NOM</b> & co"));
}

TEST_F(WindowTest, MissingColumnClosesTheWindowAfterTheMessage) {
  SetTeacherNames();
  window.show();
  // "Nom" satisfies NOM, but no header matches PRéNOM, so that is the name the message must give.
  const std::string profs = dir.Write("profs.txt", "Civilite;Nom\r\nM.;Moulin\r\n");
  QString shown;
  WhenModal<QFileDialog>([&](QFileDialog* d) {
    TypeAndAccept(d, profs);
    WhenModal<QMessageBox>([&](QMessageBox* box) {
      shown = box->text();
      box->button(QMessageBox::Ok)->click();
    });
  });
  Button("Button4")->click();
  EXPECT_TRUE(shown.startsWith(QStringLiteral("Champ PRéNOM non trouvé dans le fichier pronote prof.")));
  EXPECT_TRUE(window.Form().Terminated());
  // The request to end is recorded at once, while the window's closing may still be waiting in the
  // event queue.
  QApplication::processEvents();
  EXPECT_FALSE(window.isVisible());
}

// The student export given to the ENT button: the message, then on a line of its own the sentence that
// names the button the file belongs to, by the caption the window shows.
TEST_F(WindowTest, AnExportGivenToTheWrongButtonNamesTheRightOne) {
  const std::string examples = std::string(JUMELOR_SOURCE_DIR) + "/examples/";
  ReadFieldNameFile(window.Form().Session.Ent.FieldNames, examples, EntFieldFile);
  ReadFieldNameFile(window.Form().Session.Students.FieldNames, examples, StudentFieldFile);
  ReadFieldNameFile(window.Form().Session.Teachers.FieldNames, examples, TeacherFieldFile);
  window.show();
  QString shown;
  WhenModal<QFileDialog>([&](QFileDialog* d) {
    TypeAndAccept(d, examples + "EXP_ELEVE.txt");
    WhenModal<QMessageBox>([&](QMessageBox* box) {
      shown = box->text();
      box->button(QMessageBox::Ok)->click();
    });
  });
  Button("Button1")->click();
  const QStringList lines = shown.split(QLatin1Char('\n'));
  ASSERT_EQ(lines.size(), 2) << shown.toStdString();
  EXPECT_TRUE(lines[0].startsWith(QStringLiteral("Champ IDENTIFIANT non trouvé"))) << shown.toStdString();
  EXPECT_TRUE(lines[1].contains(QStringLiteral("« ") + Button("Button2")->text() + QStringLiteral(" »")))
      << shown.toStdString();
  EXPECT_TRUE(window.Form().Terminated());
}

TEST_F(WindowTest, ErrorEscapingAHandlerLetsTheUserCarryOnOrStop) {
  window.show();
  QString shown;
  WhenModal<QMessageBox>([&](QMessageBox* box) {
    shown = box->text();
    // The choices are found by object name, so their captions can change freely.
    box->findChild<QPushButton*>(QStringLiteral("CarryOn"))->click();
  });
  window.RunHandler([] { throw std::runtime_error("Indice de liste hors limites (7)"); });
  EXPECT_TRUE(shown.contains(QStringLiteral("Indice de liste hors limites (7)")));
  // Gives any queued close the chance to act; only then does a visible window prove that the user
  // can carry on.
  QApplication::processEvents();
  EXPECT_TRUE(window.isVisible());

  WhenModal<QMessageBox>([&](QMessageBox* box) { box->findChild<QPushButton*>(QStringLiteral("Stop"))->click(); });
  // A second error in the same window, answered the other way, also shows that the first one left
  // the handler mechanism working.
  window.RunHandler([] { throw std::runtime_error("encore"); });
  QApplication::processEvents();
  EXPECT_FALSE(window.isVisible());
}

TEST_F(WindowTest, StartUpWithoutFieldFilesShowsOneMessageAndNeverTheWindow) {
  // The test program's folder holds no field-name files.
  const std::string folder = ProgramFolder(window.ExeName());
  // With that file present, start-up would not stop at the message expected here, so the test is
  // skipped rather than failed.
  if (std::filesystem::exists(folder + std::string(EntFieldFile))) GTEST_SKIP() << "field-name files in " << folder;
  int boxes = 0;
  QString shown;
  WhenModal<QMessageBox>([&](QMessageBox* box) {
    ++boxes;
    shown = box->text();
    EXPECT_EQ(box->windowTitle(), QStringLiteral("Hélas..."));
    box->button(QMessageBox::Ok)->click();
  });
  window.Form().FormCreate();
  EXPECT_EQ(boxes, 1);
  EXPECT_EQ(shown, QStringLiteral("Fichier noms_champs_ent.txt non trouvé, le programme va se terminer."));
  EXPECT_TRUE(window.Form().Terminated());
  QApplication::processEvents();
  // The test never calls show(), so a visible window could only come from start-up itself.
  EXPECT_FALSE(window.isVisible());
}

TEST_F(WindowTest, ProgramPathIsTheRunningFile) {
  // The start-up test derives its folder from this same path.
  EXPECT_EQ(QString::fromStdString(window.ExeName()), QCoreApplication::applicationFilePath());
}

}  // namespace
}  // namespace jumelor::test
