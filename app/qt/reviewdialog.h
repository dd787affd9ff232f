// The dialog "Lignes à vérifier" of the Qt window: the review list's lines in a table, a box "Accepter"
// on each proposal, and under it the current row in full, since the table cuts the reason to fit the
// screen. What may be accepted is TReviewChoices' to say: the dialog shows its items, passes the person's
// clicks on, and shows the items' states again after each.
#pragma once

#include <QDialog>
#include <QString>

class QLabel;
class QPlainTextEdit;
class QTreeWidget;
class QTreeWidgetItem;

namespace jumelor {

class TReviewChoices;

class ReviewView : public QDialog {
  Q_OBJECT

public:
  // Columns of the table, in order: what a person reads before accepting comes first, up to the reason.
  enum Column { Accept, Line, Person, Account, Certainty, Reason, Births, Motif, Columns };

  explicit ReviewView(TReviewChoices& choices, QWidget* parent = nullptr);

private:
  void Toggle(int row);
  void AcceptSameBirth();
  // The boxes as the items are, and the message line: `note`, or else the count of accepted proposals.
  void Refresh(const QString& note = {});
  void BoxChanged(QTreeWidgetItem* item, int column);
  // The pane under the table: row `row`'s texts, whole, one a line.
  void ShowDetail(int row);
  void SizeToContents();

  TReviewChoices& choices_;
  QTreeWidget* table_ = nullptr;
  QPlainTextEdit* detail_ = nullptr;
  QLabel* message_ = nullptr;
  bool refreshing_ = false;  // boxes set from the items, not by the person
};

}  // namespace jumelor
