#include "app/qt/reviewdialog.h"

#include <QDialogButtonBox>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QResizeEvent>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTextDocument>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <array>
#include <functional>
#include <string_view>

#include "app/reviewchoices.h"

namespace jumelor {

namespace {

QString FromUtf8(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

// Rows the dialog shows at first; more scroll.
constexpr int kShownRows = 18;

// The table: Space toggles the current row's box whichever column is current. It is as wide as its
// columns up to the reason: the birth dates and the motif, which the pane shows too, may be scrolled to.
// When the room is short, the reason takes what is left, cut at its right, the names giving some of theirs
// first so that the reason stays readable; the pane shows every text whole.
class ReviewTable : public QTreeWidget {
public:
  using QTreeWidget::QTreeWidget;

  std::function<void(int row)> toggle;
  // Each column's width for its longest text, once known.
  std::array<int, ReviewView::Columns> natural{};
  bool measured = false;

  QSize sizeHint() const override {
    const int frame = 2 * frameWidth();
    const int rows = std::min(topLevelItemCount(), kShownRows);
    const int rowHeight = topLevelItemCount() > 0 ? sizeHintForRow(0) : fontMetrics().height();
    int width = frame;
    for (int c = ReviewView::Accept; c <= ReviewView::Reason; ++c) width += natural[static_cast<std::size_t>(c)];
    if (topLevelItemCount() > kShownRows) width += verticalScrollBar()->sizeHint().width();
    // The columns after the reason are beyond: always a scroll bar below.
    const int height = frame + header()->sizeHint().height() + std::max(rows, 1) * rowHeight +
                       horizontalScrollBar()->sizeHint().height();
    return {width, height};
  }

  // The columns' widths for the room the table has now.
  void FitColumns() {
    if (!measured) return;
    const auto wide = [this](int c) { return natural[static_cast<std::size_t>(c)]; };
    const int room = viewport()->width();
    const int em = std::max(1, fontMetrics().averageCharWidth());
    const int reasonLeast = std::min(wide(ReviewView::Reason), 30 * em);
    const int namesLeast = 16 * em;
    const int fixed = wide(ReviewView::Accept) + wide(ReviewView::Line) + wide(ReviewView::Certainty);
    int person = wide(ReviewView::Person), account = wide(ReviewView::Account);
    // The wider of the two gives first, down to the other's width, then both alike.
    int lack = fixed + person + account + reasonLeast - room;
    for (int cap = std::max(person, account); lack > 0 && cap > namesLeast; --cap) {
      if (person > cap) person = cap, --lack;
      if (account > cap && lack > 0) account = cap, --lack;
    }
    const int reason = std::clamp(room - fixed - person - account, reasonLeast, wide(ReviewView::Reason));
    for (int c = 0; c < ReviewView::Columns; ++c) {
      const int width = c == ReviewView::Person    ? person
                        : c == ReviewView::Account ? account
                        : c == ReviewView::Reason  ? reason
                                                   : wide(c);
      if (columnWidth(c) != width) setColumnWidth(c, width);
    }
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

  // The person widening the dialog gives the reason more room, narrowing it less.
  void resizeEvent(QResizeEvent* event) override {
    QTreeWidget::resizeEvent(event);
    FitColumns();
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

// The certainty's word, "forte" of "forte : prénom et nom proches".
QString CertaintyWord(const QString& certainty) {
  const qsizetype cut = certainty.indexOf(QStringLiteral(" : "));
  return cut < 0 ? certainty : certainty.left(cut);
}

// Lines of text the pane holds without scrolling: one for each of the row's texts, and the reason or
// the person's line wrapped once.
constexpr int kDetailLines = 7;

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
                          QStringLiteral("Compte proposé"), QStringLiteral("Certitude"), QStringLiteral("Raison"),
                          QStringLiteral("Naissance"), QStringLiteral("Motif")});
  table->setItemDelegate(new RowDelegate(table));
  table->setRootIsDecorated(false);
  table->setItemsExpandable(false);
  table->setAllColumnsShowFocus(true);
  table->setAlternatingRowColors(true);
  table->setSelectionMode(QAbstractItemView::SingleSelection);
  table->setSelectionBehavior(QAbstractItemView::SelectRows);
  table->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
  table->setTextElideMode(Qt::ElideRight);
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
    row->setText(Certainty, CertaintyWord(FromUtf8(item.Certainty)));
    Qt::ItemFlags flags = Qt::ItemIsSelectable | Qt::ItemIsEnabled;
    // Informational lines have no box at all, not a box that refuses.
    if (item.Acceptable) {
      flags |= Qt::ItemIsUserCheckable;
      row->setCheckState(Accept, Qt::Unchecked);
    }
    row->setFlags(flags);
  }
  connect(table, &QTreeWidget::itemChanged, this, &ReviewView::BoxChanged);

  detail_ = new QPlainTextEdit(this);
  detail_->setObjectName(QStringLiteral("Detail"));
  detail_->setAccessibleName(QStringLiteral("Détail de la ligne"));
  detail_->setReadOnly(true);
  detail_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  detail_->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  // Tab goes from the table to the buttons as before; a click still lets the person select and copy.
  detail_->setFocusPolicy(Qt::ClickFocus);
  detail_->setTabChangesFocus(true);
  connect(table, &QTreeWidget::currentItemChanged, this,
          [this](QTreeWidgetItem* current) { ShowDetail(table_->indexOfTopLevelItem(current)); });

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
  layout->addWidget(detail_);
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
  const auto& items = choices_.Items();
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (!items[i].Acceptable) continue;
    QTreeWidgetItem* row = table_->topLevelItem(static_cast<int>(i));
    const Qt::CheckState state = items[i].Accepted ? Qt::Checked : Qt::Unchecked;
    if (row != nullptr && row->checkState(Accept) != state) row->setCheckState(Accept, state);
  }
  refreshing_ = false;
  message_->setText(note.isEmpty() ? FromUtf8(choices_.Summary()) : note);
}

void ReviewView::ShowDetail(int row) {
  if (row < 0 || static_cast<std::size_t>(row) >= choices_.Items().size()) return detail_->clear();
  const TReviewChoices::TItem& item = choices_.Items()[static_cast<std::size_t>(row)];
  QStringList lines{QStringLiteral("Ligne %1 : %2").arg(FromUtf8(item.ExportLine), FromUtf8(item.Person))};
  const auto add = [&lines](const char* label, const std::string& text) {
    if (!text.empty()) lines << QString::fromUtf8(label) + QStringLiteral(" : ") + FromUtf8(text);
  };
  add("Naissance", item.Births);
  add("Compte proposé", item.Account);
  lines << QStringLiteral("Motif : ") + FromUtf8(item.Motif);
  lines << QStringLiteral("Raison : ") + FromUtf8(item.Reason);
  add("Certitude", item.Certainty);
  detail_->setPlainText(lines.join(QLatin1Char('\n')));
}

// The dialog as wide as the columns up to the reason need, within the screen; the table fits its
// columns to the room it is given.
void ReviewView::SizeToContents() {
  ensurePolished();
  auto* table = static_cast<ReviewTable*>(table_);
  for (int c = 0; c < Columns; ++c) {
    table->resizeColumnToContents(c);
    table->natural[static_cast<std::size_t>(c)] = table->columnWidth(c);
  }
  table->measured = true;
  const QFontMetrics metrics(detail_->font());
  detail_->setFixedHeight(kDetailLines * metrics.lineSpacing() +
                          2 * static_cast<int>(detail_->document()->documentMargin()) + 2 * detail_->frameWidth());
  const QScreen* where = screen() != nullptr ? screen() : QGuiApplication::primaryScreen();
  const QRect avail = where != nullptr ? where->availableGeometry() : QRect(0, 0, 1024, 768);
  // Room for the window's frame, which the window manager adds around.
  const int frame = style()->pixelMetric(QStyle::PM_DefaultFrameWidth) * 2 + 16;
  const int maxWidth = avail.width() - frame, maxHeight = avail.height() - frame - 32;
  table->updateGeometry();
  layout()->invalidate();
  const int width = std::min(sizeHint().width(), maxWidth);
  const int height = layout()->hasHeightForWidth() ? layout()->totalHeightForWidth(width) : sizeHint().height();
  resize(width, std::min(height, maxHeight));
  table->FitColumns();
}

}  // namespace jumelor
