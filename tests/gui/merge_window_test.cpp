// Both merges end to end through the real window on Qt's offscreen platform: the three sample inputs
// loaded through the real open dialogs, the merged files named in the real save dialogs, their bytes
// compared with the expected files beside the samples.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QKeySequence>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QtTest/QTest>
#include <filesystem>
#include <functional>
#include <string>

#include "app/fieldnames.h"
#include "app/qt/mainwindow.h"
#include "gui/guisupport.h"
#include "support/testsupport.h"

namespace jumelor::test {
namespace {

namespace fs = std::filesystem;

const std::string kExamples = std::string(JUMELOR_SOURCE_DIR) + "/examples/";

class MergeWindow : public ::testing::Test {
protected:
  MergeWindow() {
    // Field names as start-up reads them, from the sample field-name files.
    TForm1& form = window.Form();
    ReadFieldNameFile(form.Session.Ent.FieldNames, kExamples, EntFieldFile);
    ReadFieldNameFile(form.Session.Students.FieldNames, kExamples, StudentFieldFile);
    ReadFieldNameFile(form.Session.Teachers.FieldNames, kExamples, TeacherFieldFile);
    window.show();
  }

  QPushButton* Button(const char* name) { return window.findChild<QPushButton*>(QString::fromLatin1(name)); }

  // Clicks `button`, and answers its file dialog, which must be `dialog`, with `name`.
  void ClickAndChoose(const char* button, const char* dialog, const std::string& name, QString* proposed = nullptr) {
    bool seen = false;
    WhenModal<QFileDialog>([&](QFileDialog* d) {
      seen = true;
      EXPECT_EQ(d->objectName(), QString::fromLatin1(dialog));
      if (proposed) *proposed = d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->text();
      TypeAndAccept(d, name);
    });
    Button(button)->click();
    EXPECT_TRUE(seen) << dialog;
  }

  QApplication& app = App();  // before any widget
  TempDir dir;
  MainWindow window{Utf8Cp()};
};

TEST_F(MergeWindow, SampleInputsMergedAndSavedThroughTheRealDialogs) {
  ClickAndChoose("Button1", "OpenDialog2", kExamples + "ENT-Identifiants-0123456.csv");
  ClickAndChoose("Button2", "OpenDialog3", kExamples + "EXP_ELEVE.txt");
  ClickAndChoose("Button4", "OpenDialog1", kExamples + "EXP_PROFESSEUR.txt");
  TForm1& form = window.Form();
  ASSERT_TRUE(form.Session.Ent.Loaded && form.Session.Students.Loaded && form.Session.Teachers.Loaded);

  // Names typed without extension get ".csv".
  QString proposed;
  ClickAndChoose("Button3", "SaveDialog1", dir.File("eleves"), &proposed);
  EXPECT_EQ(proposed, QStringLiteral("fusion_eleves_parents_pronote"));
  EXPECT_TRUE(BytesEqual(ReadBytes(kExamples + "attendu/fusion_eleves_parents_pronote.csv"),
                         ReadBytes(dir.File("eleves.csv"))));

  ClickAndChoose("Button5", "SaveDialog2", dir.File("profs"), &proposed);
  EXPECT_EQ(proposed, QStringLiteral("fusion_profs_pronote"));
  EXPECT_TRUE(BytesEqual(ReadBytes(kExamples + "attendu/fusion_profs_pronote.csv"), ReadBytes(dir.File("profs.csv"))));

  // Saving over the first file again replaces it with the same bytes, without a question.
  ClickAndChoose("Button3", "SaveDialog1", dir.File("eleves.csv"));
  EXPECT_TRUE(BytesEqual(ReadBytes(kExamples + "attendu/fusion_eleves_parents_pronote.csv"),
                         ReadBytes(dir.File("eleves.csv"))));
  EXPECT_TRUE(window.isVisible());
}

TEST_F(MergeWindow, MergeBeforeLoadingShowsItsMessageAndNoDialog) {
  struct {
    const char* button;
    const char* text;
  } cases[] = {
      {"Button3", "Fichier ENT ou Pronote non chargé, fusion impossible."},
      {"Button5", "Fichier ENT ou Pronote prof non chargé, fusion impossible."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.button);
    QString shown, title;
    WhenModal<QMessageBox>([&](QMessageBox* box) {
      shown = box->text();
      title = box->windowTitle();
      EXPECT_EQ(box->icon(), QMessageBox::NoIcon);
      EXPECT_EQ(box->buttons().size(), 1);
      box->button(QMessageBox::Ok)->click();
    });
    Button(c.button)->click();
    EXPECT_EQ(shown, QString::fromUtf8(c.text));
    EXPECT_EQ(title, QStringLiteral("Hélas"));
  }
}

TEST_F(MergeWindow, SaveFailureIsShownNamingTheFile) {
  ClickAndChoose("Button1", "OpenDialog2", kExamples + "ENT-Identifiants-0123456.csv");
  ClickAndChoose("Button4", "OpenDialog1", kExamples + "EXP_PROFESSEUR.txt");
  // /proc takes no new file, even from root.
  const std::string target = "/proc/jumelor-fusion.csv";
  QString shown, title;
  WhenModal<QFileDialog>([&](QFileDialog* d) {
    TypeAndAccept(d, target);
    WhenModal<QMessageBox>([&](QMessageBox* box) {
      shown = box->text();
      title = box->windowTitle();
      box->button(QMessageBox::Ok)->click();
    });
  });
  Button("Button5")->click();
  EXPECT_TRUE(shown.contains(QString::fromStdString(target))) << shown.toStdString();
  EXPECT_EQ(title, QStringLiteral("Hélas..."));
  // The merge itself went through.
  EXPECT_EQ(window.Form().Session.Slots(TMergeKind::Teachers).Text(0, 0, window.Form().Session.Ent.Columns.View(EntId)), "c.moulin");
  EXPECT_TRUE(window.isVisible());
}

// The review list from the window: the save dialogs' own check box, reached by Alt+L or a click, writes
// the list beside the merged file, the same bytes as the command line's; the choice lasts the run.
TEST_F(MergeWindow, ReviewListBoxInTheSaveDialogsWritesTheListBeside) {
  ClickAndChoose("Button1", "OpenDialog2", kExamples + "ENT-Identifiants-0123456.csv");
  ClickAndChoose("Button2", "OpenDialog3", kExamples + "EXP_ELEVE.txt");
  ClickAndChoose("Button4", "OpenDialog1", kExamples + "EXP_PROFESSEUR.txt");

  // Answers the next save dialog: checks that its box shows `shown`, leaves it as `set`, saves to `name`.
  const auto saveWith = [&](const char* button, bool shown, bool set, const std::string& name) {
    bool seen = false, reviewed = false;
    WhenModal<QFileDialog>([&](QFileDialog* d) {
      seen = true;
      auto* box = d->findChild<QCheckBox*>(QStringLiteral("CheckBox"));
      if (box == nullptr) {
        ADD_FAILURE() << "no check box in " << d->objectName().toStdString();
        d->reject();
        return;
      }
      EXPECT_EQ(box->text(), QStringLiteral("Enregistrer aussi la &liste à vérifier"));
      EXPECT_EQ(box->isChecked(), shown);
      // Alt+L reaches it, as the dialog's other controls are reached by theirs.
      EXPECT_EQ(box->shortcut(), QKeySequence(Qt::ALT | Qt::Key_L));
      if (box->isChecked() != set) box->click();
      EXPECT_EQ(box->isChecked(), set);
      // With the list, its proposals come first: saved as they are, none accepted.
      if (set)
        WhenModal<QDialog>([&](QDialog* review) {
          reviewed = true;
          EXPECT_EQ(review->objectName(), QStringLiteral("LignesAVerifier"));
          review->findChild<QPushButton*>(QStringLiteral("Enregistrer"))->click();
        });
      TypeAndAccept(d, name);
    });
    Button(button)->click();
    EXPECT_TRUE(seen) << button;
    EXPECT_EQ(reviewed, set) << button;
  };

  saveWith("Button3", false, true, dir.File("eleves"));
  EXPECT_TRUE(BytesEqual(ReadBytes(kExamples + "attendu/rapport_eleves.csv"), ReadBytes(dir.File("eleves_a_verifier.csv"))));
  saveWith("Button5", false, true, dir.File("profs.csv"));
  EXPECT_TRUE(BytesEqual(ReadBytes(kExamples + "attendu/rapport_profs.csv"), ReadBytes(dir.File("profs_a_verifier.csv"))));
  // Checked still at the next student merge; unchecked there, no list.
  saveWith("Button3", true, false, dir.File("eleves2.csv"));
  EXPECT_TRUE(fs::exists(dir.File("eleves2.csv")));
  EXPECT_FALSE(fs::exists(dir.File("eleves2_a_verifier.csv")));
  EXPECT_TRUE(window.isVisible());
}

// The save dialog opens among the inputs: choosing the ENT file there must not replace it.
TEST_F(MergeWindow, SaveOverALoadedInputIsRefusedAndWritesNothing) {
  const std::string ent = dir.Write("ENT-Identifiants-0123456.csv", ReadBytes(kExamples + "ENT-Identifiants-0123456.csv"));
  const std::string before = ReadBytes(ent);
  ClickAndChoose("Button1", "OpenDialog2", ent);
  ClickAndChoose("Button2", "OpenDialog3", kExamples + "EXP_ELEVE.txt");
  QString shown, title;
  WhenModal<QFileDialog>([&](QFileDialog* d) {
    TypeAndAccept(d, ent);
    WhenModal<QMessageBox>([&](QMessageBox* box) {
      shown = box->text();
      title = box->windowTitle();
      box->button(QMessageBox::Ok)->click();
    });
  });
  Button("Button3")->click();
  EXPECT_TRUE(shown.contains(QStringLiteral("ENT-Identifiants-0123456.csv"))) << shown.toStdString();
  EXPECT_TRUE(shown.contains(QStringLiteral("Choisissez un autre nom"))) << shown.toStdString();
  EXPECT_EQ(title, QStringLiteral("Hélas..."));
  EXPECT_EQ(ReadBytes(ent), before);
  EXPECT_TRUE(window.isVisible());
}

// Typing the name of an export not loaded in a save dialog: the window asks before replacing it, "Non"
// (the default, given by Enter) brings the save dialog back and keeps the file; "Oui" replaces it.
TEST_F(MergeWindow, AFileThatIsNoMergedFileIsReplacedOnlyAfterAQuestion) {
  ClickAndChoose("Button1", "OpenDialog2", kExamples + "ENT-Identifiants-0123456.csv");
  ClickAndChoose("Button2", "OpenDialog3", kExamples + "EXP_ELEVE.txt");
  const std::string exportFile = dir.Write("EXP_PROFESSEUR.txt", ReadBytes(kExamples + "EXP_PROFESSEUR.txt"));
  const std::string before = ReadBytes(exportFile);
  const auto saveAndAnswer = [&](bool yes) {
    QString asked, title, defaultButton;
    int dialogs = 0;
    WhenModal<QFileDialog>([&](QFileDialog* d) {
      ++dialogs;
      TypeAndAccept(d, exportFile);
      WhenModal<QMessageBox>([&](QMessageBox* box) {
        asked = box->text();
        title = box->windowTitle();
        defaultButton = box->defaultButton() ? box->defaultButton()->text() : QString();
        if (yes) {
          box->findChild<QPushButton*>(QStringLiteral("Oui"))->click();
          return;
        }
        // Enter takes the default button.
        QTest::keyClick(box, Qt::Key_Return);
        // The save dialog comes back; the user gives up.
        WhenModal<QFileDialog>([&](QFileDialog* again) {
          ++dialogs;
          again->reject();
        });
      });
    });
    Button("Button3")->click();
    EXPECT_EQ(asked.toStdString(), "« " + exportFile + " » existe déjà et n'est pas un fichier de fusion de Jumelor. Le remplacer ?");
    EXPECT_EQ(title, QStringLiteral("Jumelor"));
    EXPECT_EQ(defaultButton, QStringLiteral("&Non"));
    EXPECT_EQ(dialogs, yes ? 1 : 2);
  };
  saveAndAnswer(false);
  EXPECT_EQ(ReadBytes(exportFile), before);
  saveAndAnswer(true);
  EXPECT_TRUE(BytesEqual(ReadBytes(kExamples + "attendu/fusion_eleves_parents_pronote.csv"), ReadBytes(exportFile)));
  EXPECT_TRUE(window.isVisible());
}

}  // namespace
}  // namespace jumelor::test
