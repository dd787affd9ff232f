#include "app/qt/reviewdialog.h"

#include <QDialogButtonBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <functional>
#include <string_view>

#include "app/reviewchoices.h"

namespace jumelor {

namespace {

QString FromUtf8(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

// Rows the dialog shows at first; more scroll.
constexpr int kShownRows = 18;

// The table: Space toggles the current row's box whichever column is current, and its preferred size
// holds every column and kShownRows rows.
class ReviewTable : public QTreeWidget {
public:
  using QTreeWidget::QTreeWidget;

  std::function<void(int row)> toggle;
  bool horizontalBar = false;  // narrower than its columns: room for the scroll bar below

  QSize sizeHint() const override {
    const int frame = 2 * frameWidth();
    const int rows = std::min(topLevelItemCount(), kShownRows);
    const int rowHeight = topLevelItemCount() > 0 ? sizeHintForRow(0) : fontMetrics().height();
    int width = frame + header()->length();
    if (topLevelItemCount() > kShownRows) width += verticalScrollBar()->sizeHint().width();
    int height = frame + header()->sizeHint().height() + std::max(rows, 1) * rowHeight;
    if (horizontalBar) height += horizontalScrollBar()->sizeHint().height();
    return {width, height};
  }

protected:
  void keyPressEvent(QKeyEvent* event) override {
    if (event->key() == Qt::Key_Space && event->modifiers() == Qt::NoModifier) {
      if (currentItem() != nullptr && toggle) toggle(indexOfTopLevelItem(currentItem()));
      event->accept();
      return;
    }
    QTreeWidget::keyPressEvent(event);
  }
};

// Rows with room above and below the text: the accents of capitals (É, Ï) and the boxes' frames are
// not clipped by the next row.
class RowDelegate : public QStyledItemDelegate {
public:
  using QStyledItemDelegate::QStyledItemDelegate;

  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    size.setHeight(size.height() + std::max(4, option.fontMetrics.height() / 3));
    return size;
  }
};

// French counts: zero and one take the singular.
QString CountLine(std::size_t accepted, std::size_t proposed) {
  const QString done = accepted == 0   ? QStringLiteral("Aucun compte accepté")
                       : accepted == 1 ? QStringLiteral("1 compte accepté")
                                       : QStringLiteral("%1 comptes acceptés").arg(accepted);
  const QString offered = proposed <= 1 ? QStringLiteral("sur %1 proposé") : QStringLiteral("sur %1 proposés");
  return done + QLatin1Char(' ') + offered.arg(proposed);
}

}  // namespace

ReviewView::ReviewView(TReviewChoices& choices, QWidget* parent) : QDialog(parent), choices_(choices) {
  setObjectName(QStringLiteral("LignesAVerifier"));
  setWindowTitle(QStringLiteral("Lignes à vérifier"));
  setSizeGripEnabled(true);

  auto* explanation = new QLabel(
      QStringLiteral("Cochez « Accepter » pour chaque compte proposé que vous avez vérifié : il complétera le "
                     "fichier de fusion. Les autres lignes sont données pour information."),
      this);
  explanation->setObjectName(QStringLiteral("Explication"));
  explanation->setTextFormat(Qt::PlainText);
  explanation->setWordWrap(true);

  auto* table = new ReviewTable(this);
  table_ = table;
  table->setObjectName(QStringLiteral("Lignes"));
  table->setColumnCount(Columns);
  table->setHeaderLabels({QStringLiteral("Accepter"), QStringLiteral("Ligne"), QStringLiteral("Personne"),
                          QStringLiteral("Naissance"), QStringLiteral("Compte proposé"), QStringLiteral("Motif"),
                          QStringLiteral("Raison"), QStringLiteral("Certitude")});
  table->setItemDelegate(new RowDelegate(table));
  table->setRootIsDecorated(false);
  table->setItemsExpandable(false);
  table->setAllColumnsShowFocus(true);
  table->setAlternatingRowColors(true);
  table->setSelectionMode(QAbstractItemView::SingleSelection);
  table->setSelectionBehavior(QAbstractItemView::SelectRows);
  table->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
  table->header()->setSectionsMovable(false);
  table->header()->setStretchLastSection(true);
  // Every row counts in a column's width, not only those on screen.
  table->header()->setResizeContentsPrecision(-1);
  table->toggle = [this](int row) { Toggle(row); };

  // Data texts (names) go in as plain item texts: an item view never reads them as markup.
  for (const TReviewChoices::TItem& item : choices_.Items()) {
    auto* row = new QTreeWidgetItem(table);
    row->setText(Line, FromUtf8(item.ExportLine));
    row->setTextAlignment(Line, Qt::AlignRight | Qt::AlignVCenter);
    row->setText(Person, FromUtf8(item.Person));
    row->setText(Births, FromUtf8(item.Births));
    row->setText(Account, FromUtf8(item.Account));
    row->setText(Motif, FromUtf8(item.Motif));
    row->setText(Reason, FromUtf8(item.Reason));
    row->setText(Certainty, FromUtf8(item.Certainty));
    Qt::ItemFlags flags = Qt::ItemIsSelectable | Qt::ItemIsEnabled;
    // Informational lines have no box at all, not a box that refuses.
    if (item.Acceptable) {
      flags |= Qt::ItemIsUserCheckable;
      row->setCheckState(Accept, Qt::Unchecked);
    }
    row->setFlags(flags);
  }
  connect(table, &QTreeWidget::itemChanged, this, &ReviewView::BoxChanged);

  message_ = new QLabel(this);
  message_->setObjectName(QStringLiteral("Message"));
  message_->setTextFormat(Qt::PlainText);
  message_->setWordWrap(true);

  // Enter saves wherever the focus is: only "Enregistrer" takes it, the other buttons leave it to the dialog.
  auto* buttons = new QHBoxLayout;
  QPushButton* sameBirth = nullptr;
  if (choices_.WithBirthDates()) {
    sameBirth = new QPushButton(QStringLiteral("Accepter ceux de même date de &naissance"), this);
    sameBirth->setObjectName(QStringLiteral("MemeNaissance"));
    sameBirth->setAutoDefault(false);
    connect(sameBirth, &QPushButton::clicked, this, &ReviewView::AcceptSameBirth);
    buttons->addWidget(sameBirth);
  }
  buttons->addStretch(1);
  auto* box = new QDialogButtonBox(this);
  QPushButton* save = box->addButton(QStringLiteral("&Enregistrer"), QDialogButtonBox::AcceptRole);
  QPushButton* cancel = box->addButton(QStringLiteral("&Annuler"), QDialogButtonBox::RejectRole);
  save->setObjectName(QStringLiteral("Enregistrer"));
  cancel->setObjectName(QStringLiteral("Annuler"));
  cancel->setAutoDefault(false);
  save->setAutoDefault(false);
  save->setDefault(true);
  connect(box, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);
  buttons->addWidget(box);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(explanation);
  layout->addWidget(table, 1);
  layout->addWidget(message_);
  layout->addLayout(buttons);

  // The table first, from the first row; Tab goes on to the buttons.
  if (sameBirth != nullptr) setTabOrder(table, sameBirth);
  if (table->topLevelItemCount() > 0) table->setCurrentItem(table->topLevelItem(0));
  table->setFocus();

  Refresh();
  SizeToContents();
}

void ReviewView::Toggle(int row) {
  if (row < 0 || static_cast<std::size_t>(row) >= choices_.Items().size()) return;
  const std::optional<std::string> refused = choices_.Toggle(static_cast<std::size_t>(row));
  if (!refused) return Refresh();
  // The reason alone on its line: a sentence of its own.
  QString sentence = FromUtf8(*refused);
  if (!sentence.isEmpty()) sentence[0] = sentence[0].toUpper();
  Refresh(sentence);
}

void ReviewView::AcceptSameBirth() {
  choices_.AcceptSameBirth();
  Refresh();
}

// A box the person clicked: the view's state already changed, the choices decide whether it stands.
void ReviewView::BoxChanged(QTreeWidgetItem* item, int column) {
  if (refreshing_ || column != Accept) return;
  const int row = table_->indexOfTopLevelItem(item);
  if (row < 0 || static_cast<std::size_t>(row) >= choices_.Items().size()) return;
  const bool wanted = item->checkState(Accept) == Qt::Checked;
  if (wanted != choices_.Items()[static_cast<std::size_t>(row)].Accepted) return Toggle(row);
  Refresh();
}

void ReviewView::Refresh(const QString& note) {
  refreshing_ = true;
  std::size_t accepted = 0, proposed = 0;
  const auto& items = choices_.Items();
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (!items[i].Acceptable) continue;
    ++proposed;
    if (items[i].Accepted) ++accepted;
    QTreeWidgetItem* row = table_->topLevelItem(static_cast<int>(i));
    const Qt::CheckState state = items[i].Accepted ? Qt::Checked : Qt::Unchecked;
    if (row != nullptr && row->checkState(Accept) != state) row->setCheckState(Accept, state);
  }
  refreshing_ = false;
  message_->setText(note.isEmpty() ? CountLine(accepted, proposed) : note);
}

// Every column as wide as its longest text, the dialog as wide as they need within the screen; the
// table scrolls beyond.
void ReviewView::SizeToContents() {
  ensurePolished();
  for (int c = 0; c < Columns; ++c) table_->resizeColumnToContents(c);
  const QScreen* where = screen() != nullptr ? screen() : QGuiApplication::primaryScreen();
  const QRect avail = where != nullptr ? where->availableGeometry() : QRect(0, 0, 1024, 768);
  // Room for the window's frame, which the window manager adds around.
  const int frame = style()->pixelMetric(QStyle::PM_DefaultFrameWidth) * 2 + 16;
  const int maxWidth = avail.width() - frame, maxHeight = avail.height() - frame - 32;
  auto* table = static_cast<ReviewTable*>(table_);
  table->horizontalBar = false;
  table->updateGeometry();
  layout()->invalidate();
  int width = sizeHint().width();
  if (width > maxWidth) {
    table->horizontalBar = true;
    table->updateGeometry();
    layout()->invalidate();
    width = maxWidth;
  }
  const int height = layout()->hasHeightForWidth() ? layout()->totalHeightForWidth(width) : sizeHint().height();
  resize(width, std::min(height, maxHeight));
}

}  // namespace jumelor
