// The dialog "Lignes à vérifier" through the real window on Qt's offscreen platform: the samples loaded
// through the real open dialogs, the students' merge saved with the review list's box checked, the
// dialog answered by keyboard and mouse as a person would. Rows are found by their texts, so new sample
// lines do not move them.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QFileDialog>
#include <QKeySequence>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTreeWidget>
#include <QtTest/QTest>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "app/fieldnames.h"
#include "app/qt/mainwindow.h"
#include "app/qt/reviewdialog.h"
#include "app/session.h"
#include "gui/guisupport.h"
#include "merge/dates.h"
#include "support/testsupport.h"

namespace jumelor::test {
namespace {

namespace fs = std::filesystem;

const std::string kExamples = std::string(JUMELOR_SOURCE_DIR) + "/examples/";

QTreeWidget* Table(QDialog* d) { return d->findChild<QTreeWidget*>(QStringLiteral("Lignes")); }
QString Message(QDialog* d) { return d->findChild<QLabel*>(QStringLiteral("Message"))->text(); }
QString Cell(QTreeWidget* t, int row, int column) { return t->topLevelItem(row)->text(column); }

bool HasBox(QTreeWidget* t, int row) {
  const QTreeWidgetItem* item = t->topLevelItem(row);
  return (item->flags() & Qt::ItemIsUserCheckable) && item->data(ReviewView::Accept, Qt::CheckStateRole).isValid();
}
bool Checked(QTreeWidget* t, int row) { return t->topLevelItem(row)->checkState(ReviewView::Accept) == Qt::Checked; }

// The row of export line `line` proposing `account` ("" for any), or -1.
int RowOf(QTreeWidget* t, const char* line, const char* account = "") {
  for (int r = 0; r < t->topLevelItemCount(); ++r)
    if (Cell(t, r, ReviewView::Line) == QLatin1String(line) &&
        (*account == '\0' || Cell(t, r, ReviewView::Account).startsWith(QString::fromUtf8(account) + QStringLiteral(" :"))))
      return r;
  return -1;
}

int Proposals(QTreeWidget* t) {
  int n = 0;
  for (int r = 0; r < t->topLevelItemCount(); ++r) n += HasBox(t, r) ? 1 : 0;
  return n;
}

// Moves the current row to `row` with the arrow keys.
void ArrowTo(QTreeWidget* t, int row) {
  for (int guard = t->topLevelItemCount(); guard > 0 && t->indexOfTopLevelItem(t->currentItem()) != row; --guard)
    QTest::keyClick(t, t->indexOfTopLevelItem(t->currentItem()) < row ? Qt::Key_Down : Qt::Key_Up);
  EXPECT_EQ(t->indexOfTopLevelItem(t->currentItem()), row);
}

// Clicks the box of `row` where the style draws it.
void ClickBox(QTreeWidget* t, int row) {
  t->scrollToItem(t->topLevelItem(row));
  QStyleOptionViewItem option;
  option.initFrom(t->viewport());
  option.rect = t->visualRect(t->model()->index(row, ReviewView::Accept));
  option.features = QStyleOptionViewItem::HasCheckIndicator;
  const QRect box = t->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, t);
  QTest::mouseClick(t->viewport(), Qt::LeftButton, {}, box.center());
}

// "12/03/2011 (ENT : 2011-03-12)": both dates given and the same day.
bool SameBirth(const QString& births) {
  const qsizetype ent = births.indexOf(QStringLiteral(" (ENT : "));
  if (ent < 0 || !births.endsWith(QLatin1Char(')'))) return false;
  const std::string person = births.left(ent).toStdString();
  const std::string account = births.mid(ent + 8, births.size() - ent - 9).toStdString();
  return ReadDate(person) != 0 && ReadDate(person) == ReadDate(account);
}

// The students' review list of the samples as the expected file has it, each line's fields by their
// names: the dialog's rows are its lines, in order.
std::vector<std::map<QString, QString>> ExpectedList(const std::string& file = "attendu/rapport_eleves.csv") {
  QStringList lines = QString::fromUtf8(ReadBytes(kExamples + file)).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
  std::vector<std::map<QString, QString>> list;
  if (lines.isEmpty()) return list;
  const QStringList names = lines.takeFirst().split(QLatin1Char(';'));
  for (const QString& line : lines) {
    const QStringList fields = line.split(QLatin1Char(';'));
    std::map<QString, QString> named;
    for (qsizetype i = 0; i < names.size() && i < fields.size(); ++i) named[names[i]] = fields[i];
    list.push_back(std::move(named));
  }
  return list;
}

class ReviewWindow : public ::testing::Test {
protected:
  ReviewWindow() {
    TForm1& form = window.Form();
    ReadFieldNameFile(form.Session.Ent.FieldNames, kExamples, EntFieldFile);
    ReadFieldNameFile(form.Session.Students.FieldNames, kExamples, StudentFieldFile);
    ReadFieldNameFile(form.Session.Teachers.FieldNames, kExamples, TeacherFieldFile);
    window.show();
    Load("Button1", kExamples + "ENT-Identifiants-0123456.csv");
    Load("Button2", kExamples + "EXP_ELEVE.txt");
    Load("Button4", kExamples + "EXP_PROFESSEUR.txt");
  }

  QPushButton* Button(const char* name) { return window.findChild<QPushButton*>(QString::fromLatin1(name)); }

  void Load(const char* button, const std::string& path) {
    WhenModal<QFileDialog>([path](QFileDialog* d) { TypeAndAccept(d, path); });
    Button(button)->click();
  }

  // Runs a merge (`button`), saves it to `path` with the review list's box checked, and lets `review`
  // answer the dialog "Lignes à vérifier", which must open; a dialog `review` leaves open fails and is
  // cancelled.
  void SaveReviewed(const char* button, const std::string& path, const std::function<void(ReviewView*)>& review) {
    bool seen = false;
    WhenModal<QFileDialog>([&](QFileDialog* d) {
      auto* box = d->findChild<QCheckBox*>(QStringLiteral("CheckBox"));
      if (box == nullptr) {
        ADD_FAILURE() << "save dialog without the review list's box";
        d->reject();
        return;
      }
      if (!box->isChecked()) box->click();
      WhenModal<ReviewView>([&](ReviewView* r) {
        seen = true;
        review(r);
        if (r->isVisible()) {
          ADD_FAILURE() << "the review dialog was left open";
          r->reject();
        }
      });
      TypeAndAccept(d, path);
    });
    Button(button)->click();
    EXPECT_TRUE(seen) << "no dialog Lignes à vérifier";
  }

  QApplication& app = App();  // before any widget
  TempDir dir;
  MainWindow window{Utf8Cp()};
};

// Two proposals accepted with the keyboard alone, then Enter: the merged file takes them and the list
// beside says oui on their lines, byte for byte as jumelor-cli --accepter writes them.
TEST_F(ReviewWindow, TwoProposalsAcceptedByKeyboardCompleteTheMergedFileAndTheList) {
  const std::string merged = dir.File("eleves.csv");
  SaveReviewed("Button3", merged, [](ReviewView* d) {
    EXPECT_EQ(d->windowTitle(), QStringLiteral("Lignes à vérifier"));
    EXPECT_EQ(d->objectName(), QStringLiteral("LignesAVerifier"));
    QTreeWidget* t = Table(d);
    ASSERT_NE(t, nullptr);
    QStringList headers;
    for (int c = 0; c < t->columnCount(); ++c) headers << t->headerItem()->text(c);
    EXPECT_EQ(headers, (QStringList{"Accepter", "Ligne", "Personne", "Compte proposé", "Certitude", "Raison",
                                    "Naissance", "Motif"}));
    // A line without an account, or whose account is the row's own already (export line 21 holds that of
    // ENT line 54), is for information: no box. Every box is unchecked at first.
    ASSERT_GE(RowOf(t, "21"), 0);
    for (int r = 0; r < t->topLevelItemCount(); ++r) {
      SCOPED_TRACE(Cell(t, r, ReviewView::Line).toStdString() + " " + Cell(t, r, ReviewView::Account).toStdString());
      if (Cell(t, r, ReviewView::Account).isEmpty() || Cell(t, r, ReviewView::Line) == QLatin1String("21"))
        EXPECT_FALSE(HasBox(t, r));
      if (HasBox(t, r)) EXPECT_FALSE(Checked(t, r));
    }
    const int proposed = Proposals(t);
    EXPECT_EQ(Message(d), QStringLiteral("0 compte accepté sur %1 proposés").arg(proposed));

    // Each button has its access key; Enregistrer alone takes Enter.
    const struct {
      const char* name;
      const char* text;
      int key;
    } buttons[] = {{"MemeNaissance", "Accepter ceux de même date de &naissance", Qt::Key_N},
                   {"Enregistrer", "&Enregistrer", Qt::Key_E},
                   {"Annuler", "&Annuler", Qt::Key_A}};
    for (const auto& b : buttons) {
      SCOPED_TRACE(b.name);
      auto* button = d->findChild<QPushButton*>(QString::fromLatin1(b.name));
      ASSERT_NE(button, nullptr);
      EXPECT_EQ(button->text(), QString::fromUtf8(b.text));
      EXPECT_EQ(button->shortcut(), QKeySequence(Qt::ALT | b.key));
      EXPECT_EQ(button->isDefault(), std::string(b.name) == "Enregistrer");
    }

    // Keyboard first: the table has the focus on its first row.
    EXPECT_EQ(d->focusWidget(), t);
    EXPECT_EQ(t->currentItem(), t->topLevelItem(0));
    const int eloise = RowOf(t, "9", "eloise.lefevre"), clement = RowOf(t, "20", "clement.bouvir");
    ASSERT_GE(eloise, 0);
    ASSERT_GE(clement, 0);
    ArrowTo(t, eloise);
    QTest::keyClick(t, Qt::Key_Space);
    EXPECT_TRUE(Checked(t, eloise));
    EXPECT_EQ(Message(d), QStringLiteral("1 compte accepté sur %1 proposés").arg(proposed));
    ArrowTo(t, clement);
    QTest::keyClick(t, Qt::Key_Space);
    EXPECT_TRUE(Checked(t, clement));
    EXPECT_EQ(Message(d), QStringLiteral("2 comptes acceptés sur %1 proposés").arg(proposed));
    // Space again unchecks, and again checks.
    QTest::keyClick(t, Qt::Key_Space);
    EXPECT_FALSE(Checked(t, clement));
    EXPECT_EQ(Message(d), QStringLiteral("1 compte accepté sur %1 proposés").arg(proposed));
    QTest::keyClick(t, Qt::Key_Space);
    EXPECT_TRUE(Checked(t, clement));

    // Tab leaves the table for the buttons; Enter there still saves.
    QTest::keyClick(t, Qt::Key_Tab);
    QWidget* focused = d->focusWidget();
    ASSERT_NE(focused, t);
    EXPECT_NE(qobject_cast<QPushButton*>(focused), nullptr);
    QTest::keyClick(focused, Qt::Key_Return);
    EXPECT_EQ(d->result(), QDialog::Accepted);
  });
  EXPECT_TRUE(BytesEqual(ReadBytes(kExamples + "attendu/deux_acceptees/fusion_eleves_parents_pronote.csv"),
                         ReadBytes(merged)));
  EXPECT_TRUE(BytesEqual(ReadBytes(kExamples + "attendu/deux_acceptees/rapport_eleves.csv"),
                         ReadBytes(TSession::ReviewPathFor(merged))));
}

// The first proposal of every row accepted (those the expected list marks oui, the homonym linked to the
// student's father and the teachers' other homonym among them), each by the keyboard: both merges give the
// files of attendu/toutes_acceptees/, which jumelor-cli --accepter gives too.
TEST_F(ReviewWindow, EveryFirstProposalAcceptedGivesTheExpectedFiles) {
  for (const bool students : {true, false}) {
    SCOPED_TRACE(students ? "students" : "teachers");
    const std::string kind = students ? "eleves" : "profs";
    const std::string merged = dir.File(kind + ".csv");
    const auto marked = ExpectedList("attendu/toutes_acceptees/rapport_" + kind + ".csv");
    SaveReviewed(students ? "Button3" : "Button5", merged, [&](ReviewView* d) {
      QTreeWidget* t = Table(d);
      int accepted = 0;
      for (const auto& line : marked) {
        if (line.at(QStringLiteral("accepter")) != QLatin1String("oui")) continue;
        const int row = RowOf(t, line.at(QStringLiteral("ligne")).toUtf8().constData(),
                              line.at(QStringLiteral("compte_ENT")).toUtf8().constData());
        ASSERT_GE(row, 0) << line.at(QStringLiteral("ligne")).toStdString();
        ArrowTo(t, row);
        QTest::keyClick(t, Qt::Key_Space);
        EXPECT_TRUE(Checked(t, row)) << Message(d).toStdString();
        ++accepted;
      }
      EXPECT_GT(accepted, students ? 15 : 5);
      QTest::keyClick(t, Qt::Key_Return);
    });
    const std::string folder = kExamples + "attendu/toutes_acceptees/";
    EXPECT_TRUE(BytesEqual(ReadBytes(folder + (students ? "fusion_eleves_parents_pronote.csv" : "fusion_profs_pronote.csv")),
                           ReadBytes(merged)));
    EXPECT_TRUE(BytesEqual(ReadBytes(folder + "rapport_" + kind + ".csv"), ReadBytes(TSession::ReviewPathFor(merged))));
  }
}

// Export line 22 proposes the account of ENT line 54, which export line 21 holds: its box, clicked,
// stays unchecked and the message says why. A box clicked where it may be checks and unchecks.
TEST_F(ReviewWindow, ABoxWhoseAccountIsTakenStaysUncheckedAndTheMessageSaysWhy) {
  SaveReviewed("Button3", dir.File("eleves.csv"), [](ReviewView* d) {
    QTreeWidget* t = Table(d);
    int taken = -1;
    for (int r = 0; r < t->topLevelItemCount(); ++r)
      if (Cell(t, r, ReviewView::Line) == QLatin1String("22") && HasBox(t, r)) taken = r;
    const int eloise = RowOf(t, "9", "eloise.lefevre");
    ASSERT_GE(taken, 0);
    ASSERT_GE(eloise, 0);
    const int proposed = Proposals(t);

    ClickBox(t, eloise);
    EXPECT_TRUE(Checked(t, eloise));
    EXPECT_EQ(Message(d), QStringLiteral("1 compte accepté sur %1 proposés").arg(proposed));
    ClickBox(t, taken);
    EXPECT_FALSE(Checked(t, taken));
    EXPECT_EQ(Message(d).toStdString(),
              "Le compte sans identifiant (ligne 54 du fichier ENT) est déjà celui de la ligne 21 de l'export.");
    // The same by keyboard; the other choice stands.
    ArrowTo(t, taken);
    QTest::keyClick(t, Qt::Key_Space);
    EXPECT_FALSE(Checked(t, taken));
    EXPECT_TRUE(Message(d).contains(QStringLiteral("ligne 21 de l'export"))) << Message(d).toStdString();
    EXPECT_TRUE(Checked(t, eloise));
    ClickBox(t, eloise);
    EXPECT_FALSE(Checked(t, eloise));
    EXPECT_EQ(Message(d), QStringLiteral("0 compte accepté sur %1 proposés").arg(proposed));
    d->findChild<QPushButton*>(QStringLiteral("Annuler"))->click();
  });
}

// The table keeps in sight what a person reads before accepting, up to the reason, on whatever screen,
// the certainty reduced to its word; the pane under it shows the current row whole, the reason and the
// certainty the table cuts included, row after row as the arrows move.
TEST_F(ReviewWindow, ThePaneShowsTheCurrentRowWholeAndFollowsTheArrows) {
  const auto list = ExpectedList();
  ASSERT_GT(list.size(), 10u);
  SaveReviewed("Button3", dir.File("eleves.csv"), [&](ReviewView* d) {
    QTreeWidget* t = Table(d);
    auto* pane = d->findChild<QPlainTextEdit*>(QStringLiteral("Detail"));
    ASSERT_NE(pane, nullptr);
    EXPECT_TRUE(pane->isReadOnly());
    EXPECT_EQ(pane->lineWrapMode(), QPlainTextEdit::WidgetWidth);
    ASSERT_EQ(static_cast<std::size_t>(t->topLevelItemCount()), list.size());

    const auto field = [&](int r, const char* name) {
      return list[static_cast<std::size_t>(r)].at(QString::fromLatin1(name));
    };
    for (int r = 0; r < t->topLevelItemCount(); ++r) {
      SCOPED_TRACE(field(r, "ligne").toStdString() + " " + field(r, "compte_ENT").toStdString());
      ASSERT_EQ(Cell(t, r, ReviewView::Line), field(r, "ligne"));
      EXPECT_EQ(Cell(t, r, ReviewView::Reason), field(r, "raison"));
      const QString word = Cell(t, r, ReviewView::Certainty), certainty = field(r, "certitude");
      EXPECT_TRUE(word.isEmpty() ? certainty.isEmpty() : certainty.startsWith(word + QStringLiteral(" : ")))
          << certainty.toStdString();
      EXPECT_TRUE((QStringList{"", "forte", "moyenne", "faible"}).contains(word)) << word.toStdString();
    }

    // Accepter to Raison in the viewport, nothing scrolled, the reason given a readable width.
    EXPECT_LE(d->frameGeometry().width(), d->screen()->availableGeometry().width());
    EXPECT_EQ(t->horizontalScrollBar()->value(), 0);
    for (int c = ReviewView::Accept; c <= ReviewView::Reason; ++c) {
      SCOPED_TRACE(t->headerItem()->text(c).toStdString());
      EXPECT_GE(t->header()->sectionViewportPosition(c), 0);
      EXPECT_LE(t->header()->sectionViewportPosition(c) + t->header()->sectionSize(c), t->viewport()->width());
    }
    EXPECT_GE(t->columnWidth(ReviewView::Reason), 20 * t->fontMetrics().averageCharWidth());

    // The longest reason does not fit its cell: the pane is where it is read.
    const int fontana = RowOf(t, "26", "jules.fontana");
    ASSERT_GE(fontana, 0);
    ASSERT_TRUE(field(fontana, "raison").endsWith(QStringLiteral("ne départagent : à vérifier")));
    EXPECT_LT(t->columnWidth(ReviewView::Reason), t->fontMetrics().horizontalAdvance(field(fontana, "raison")));

    const auto whole = [&](int r) {
      QStringList lines{QStringLiteral("Ligne %1 : %2").arg(field(r, "ligne"), Cell(t, r, ReviewView::Person))};
      if (!Cell(t, r, ReviewView::Births).isEmpty())
        lines << QStringLiteral("Naissance : ") + Cell(t, r, ReviewView::Births);
      // An account is proposed where the list names its ENT line, with an identifier or without.
      if (!field(r, "ligne_ENT").isEmpty())
        lines << QStringLiteral("Compte proposé : ") + Cell(t, r, ReviewView::Account);
      lines << QStringLiteral("Motif : ") + field(r, "motif") << QStringLiteral("Raison : ") + field(r, "raison");
      if (!field(r, "certitude").isEmpty()) lines << QStringLiteral("Certitude : ") + field(r, "certitude");
      return lines.join(QLatin1Char('\n'));
    };
    EXPECT_EQ(pane->toPlainText().toStdString(), whole(0).toStdString());
    for (int r = 1; r < t->topLevelItemCount(); ++r) {
      QTest::keyClick(t, Qt::Key_Down);
      ASSERT_EQ(t->indexOfTopLevelItem(t->currentItem()), r);
      EXPECT_EQ(pane->toPlainText().toStdString(), whole(r).toStdString());
    }
    ArrowTo(t, fontana);
    const QString shown = pane->toPlainText();
    EXPECT_TRUE(shown.contains(QStringLiteral("\nRaison : ") + field(fontana, "raison") + QLatin1Char('\n')));
    EXPECT_TRUE(shown.endsWith(
        QStringLiteral("\nCertitude : faible : prénom et nom proches, un autre compte est aussi proche")));
    // Reading the pane leaves the keyboard with the table: Space still toggles the current row.
    QTest::keyClick(t, Qt::Key_Space);
    EXPECT_TRUE(Checked(t, fontana));
    EXPECT_EQ(d->focusWidget(), t);
    d->findChild<QPushButton*>(QStringLiteral("Annuler"))->click();
  });
}

// Annuler, Escape and closing the dialog write nothing, accepted proposals or not.
TEST_F(ReviewWindow, CancellingWritesNeitherTheMergedFileNorTheList) {
  const struct {
    const char* how;
    std::function<void(ReviewView*)> cancel;
  } cases[] = {
      {"annuler", [](ReviewView* d) { d->findChild<QPushButton*>(QStringLiteral("Annuler"))->click(); }},
      {"echap", [](ReviewView* d) { QTest::keyClick(Table(d), Qt::Key_Escape); }},
      {"fermeture", [](ReviewView* d) { d->close(); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.how);
    const std::string merged = dir.File(std::string("eleves-") + c.how + ".csv");
    SaveReviewed("Button3", merged, [&](ReviewView* d) {
      QTreeWidget* t = Table(d);
      const int eloise = RowOf(t, "9", "eloise.lefevre");
      ASSERT_GE(eloise, 0);
      ArrowTo(t, eloise);
      QTest::keyClick(t, Qt::Key_Space);
      EXPECT_TRUE(Checked(t, eloise));
      c.cancel(d);
      EXPECT_EQ(d->result(), QDialog::Rejected);
    });
    EXPECT_FALSE(fs::exists(PathOf(merged)));
    EXPECT_FALSE(fs::exists(PathOf(TSession::ReviewPathFor(merged))));
  }
}

// The ENT of the samples gives its birth dates: the button checks every proposal whose account has the
// person's birth date and that may be checked, and no other; the teachers' merge, without birth dates,
// has no such button.
TEST_F(ReviewWindow, SameBirthButtonChecksExactlyTheProposalsOfThePersonsBirthDateThatMayBe) {
  SaveReviewed("Button3", dir.File("eleves.csv"), [](ReviewView* d) {
    QTreeWidget* t = Table(d);
    auto* group = d->findChild<QPushButton*>(QStringLiteral("MemeNaissance"));
    ASSERT_NE(group, nullptr);
    group->click();

    int accepted = 0;
    for (int r = 0; r < t->topLevelItemCount(); ++r) {
      if (!HasBox(t, r)) continue;
      SCOPED_TRACE(Cell(t, r, ReviewView::Line).toStdString() + " " + Cell(t, r, ReviewView::Account).toStdString());
      if (Checked(t, r)) {
        ++accepted;
        EXPECT_TRUE(SameBirth(Cell(t, r, ReviewView::Births))) << Cell(t, r, ReviewView::Births).toStdString();
      }
    }
    ASSERT_GE(accepted, 2);
    const QString count = QStringLiteral("%1 comptes acceptés sur %2 proposés").arg(accepted).arg(Proposals(t));
    EXPECT_EQ(Message(d), count);
    EXPECT_TRUE(Checked(t, RowOf(t, "9", "eloise.lefevre")));
    EXPECT_TRUE(Checked(t, RowOf(t, "20", "clement.bouvir")));
    ASSERT_GE(RowOf(t, "22"), 0);
    EXPECT_FALSE(Checked(t, RowOf(t, "22")));
    // Those of the same date it left are those that may not be checked: the box refuses them.
    for (int r = 0; r < t->topLevelItemCount(); ++r) {
      if (!HasBox(t, r) || Checked(t, r) || !SameBirth(Cell(t, r, ReviewView::Births))) continue;
      SCOPED_TRACE(Cell(t, r, ReviewView::Line).toStdString() + " " + Cell(t, r, ReviewView::Account).toStdString());
      ClickBox(t, r);
      EXPECT_FALSE(Checked(t, r));
      EXPECT_NE(Message(d), count);
    }
    d->findChild<QPushButton*>(QStringLiteral("Annuler"))->click();
  });
  SaveReviewed("Button5", dir.File("profs.csv"), [](ReviewView* d) {
    EXPECT_GT(Proposals(Table(d)), 0);
    EXPECT_EQ(d->findChild<QPushButton*>(QStringLiteral("MemeNaissance")), nullptr);
    d->reject();
  });
}

}  // namespace
}  // namespace jumelor::test
