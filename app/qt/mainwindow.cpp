#include "app/qt/mainwindow.h"

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QFileDialog>
#include <QGridLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QStatusBar>
#include <QStyleOptionButton>
#include <QStylePainter>
#include <exception>

#include "app/design.h"
#include "app/qt/reviewdialog.h"
#include "text/codepage.h"

namespace jumelor {

namespace {

QString FromUtf8(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

// Paths travel as the bytes the file system takes.
std::string PathBytes(const QString& path) { return QFile::encodeName(path).toStdString(); }
QString PathText(const std::string& path) { return QFile::decodeName(QByteArray::fromStdString(path)); }

// A push button whose text wraps onto several lines when it is wider than the button, as the long
// load captions need with larger fonts.
class WrappingButton : public QPushButton {
public:
  using QPushButton::QPushButton;

protected:
  void paintEvent(QPaintEvent*) override {
    QStylePainter p(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    const QString text = option.text;
    option.text.clear();
    p.drawControl(QStyle::CE_PushButton, option);
    const QRect area = style()->subElementRect(QStyle::SE_PushButtonContents, &option, this).adjusted(4, 0, -4, 0);
    p.drawItemText(area, Qt::AlignCenter | Qt::TextWordWrap, option.palette, isEnabled(), text, QPalette::ButtonText);
  }
};

}  // namespace

MainWindow::MainWindow(const CodePage& cp, QWidget* parent) : QMainWindow(parent), form_(*this, cp) {
  setWindowTitle(FromUtf8(WindowDesign.Caption));
  auto* client = new QWidget(this);
  client->setObjectName(QStringLiteral("client"));
  setCentralWidget(client);

  // Absolute places, no layout: the buttons keep their place and size when the window is resized.
  void (TForm1::*const handlers[5])() = {&TForm1::Button1Click, &TForm1::Button2Click, &TForm1::Button3Click,
                                         &TForm1::Button4Click, &TForm1::Button5Click};
  QPushButton* buttons[5] = {};
  for (int i = 0; i < 5; ++i) {
    const TButtonDesign& d = ButtonDesigns[i];
    buttons[i] = AddButton(d.Name, FromUtf8(d.Text), QRect(d.Left, d.Top, d.Width, d.Height));
    const auto handler = handlers[i];
    connect(buttons[i], &QPushButton::clicked, this, [this, handler] { RunHandler([this, handler] { (form_.*handler)(); }); });
  }

  auto* status = new QStatusBar(this);
  status->setObjectName(QStringLiteral("StatusBar1"));
  status->setSizeGripEnabled(false);
  status->setFixedHeight(WindowDesign.StatusHeight);
  // Text set once, in a label of its own, so no passing status tip can wipe it.
  auto* statusText = new QLabel(FromUtf8(WindowDesign.StatusText), status);
  statusText->setObjectName(QStringLiteral("StatusText"));
  statusText->setTextFormat(Qt::PlainText);
  status->addWidget(statusText, 1);
  setStatusBar(status);

  // Focus follows the handlers' numbering, not the screen: Button3 lies below Button4.
  for (int i = 0; i + 1 < 5; ++i) setTabOrder(buttons[i], buttons[i + 1]);

  // The client area's design size, status bar included.
  resize(WindowDesign.ClientWidth, WindowDesign.ClientHeight);
  move(WindowDesign.Left, WindowDesign.Top);
}

MainWindow::~MainWindow() { form_.FormDestroy(); }

QPushButton* MainWindow::AddButton(std::string_view name, const QString& text, QRect place) {
  auto* b = new WrappingButton(text, centralWidget());
  b->setObjectName(FromUtf8(name));
  b->setGeometry(place);
  return b;
}

QStringList MainWindow::QtFilters(std::string_view filter) {
  // Pairs of label and patterns, all separated by "|"; patterns within a pair by ";".
  const QStringList parts = FromUtf8(filter).split(QLatin1Char('|'));
  QStringList out;
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
    QString patterns = parts[i + 1];
    patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
    out << parts[i] + QStringLiteral(" (") + patterns + QLatin1Char(')');
  }
  return out;
}

bool MainWindow::Execute(TFileDialog& dialog) {
  QFileDialog d(this);
  d.setObjectName(FromUtf8(dialog.Name));
  d.setOption(QFileDialog::DontUseNativeDialog);
  // Any name is accepted: an open dialog lets the load report a missing file; a save dialog replaces
  // without asking.
  d.setFileMode(QFileDialog::AnyFile);
  if (dialog.Save) {
    d.setAcceptMode(QFileDialog::AcceptSave);
    d.setOption(QFileDialog::DontConfirmOverwrite);
  } else {
    d.setAcceptMode(QFileDialog::AcceptOpen);
  }
  d.setViewMode(QFileDialog::Detail);
  std::string_view ext = dialog.DefaultExt;
  if (!ext.empty() && ext.front() == '.') ext.remove_prefix(1);
  d.setDefaultSuffix(FromUtf8(ext));
  const QStringList filters = QtFilters(dialog.Filter);
  d.setNameFilters(filters);
  if (dialog.FilterIndex > 0 && dialog.FilterIndex <= filters.size())
    d.selectNameFilter(filters[dialog.FilterIndex - 1]);
  if (!dialog.FileName.empty()) d.selectFile(PathText(dialog.FileName));
  // The dialog's own check box, on a row of its own below the file type; "&" gives its access key.
  QCheckBox* box = nullptr;
  if (!dialog.CheckBox.empty()) {
    box = new QCheckBox(FromUtf8(dialog.CheckBox), &d);
    box->setObjectName(QStringLiteral("CheckBox"));
    box->setChecked(dialog.Checked);
    if (auto* grid = qobject_cast<QGridLayout*>(d.layout())) grid->addWidget(box, grid->rowCount(), 0, 1, -1);
    else if (d.layout() != nullptr) d.layout()->addWidget(box);
  }

  if (d.exec() != QDialog::Accepted) return false;
  const QStringList chosen = d.selectedFiles();
  if (chosen.isEmpty()) return false;
  dialog.FileName = PathBytes(chosen.front());
  if (box != nullptr) dialog.Checked = box->isChecked();
  return true;
}

void MainWindow::MessageBox(std::string_view text, std::string_view caption, int /*flags: always 0*/) {
  QMessageBox box(this);
  box.setObjectName(QStringLiteral("MessageBox"));
  box.setWindowTitle(FromUtf8(caption));
  // Messages carry data (names, paths): never read as markup.
  box.setTextFormat(Qt::PlainText);
  box.setText(FromUtf8(text));
  box.setIcon(QMessageBox::NoIcon);
  box.setStandardButtons(QMessageBox::Ok);
  box.exec();
}

bool MainWindow::Ask(std::string_view text, std::string_view caption) {
  QMessageBox box(this);
  box.setObjectName(QStringLiteral("Question"));
  box.setWindowTitle(FromUtf8(caption));
  box.setTextFormat(Qt::PlainText);
  box.setText(FromUtf8(text));
  box.setIcon(QMessageBox::Question);
  QPushButton* yes = box.addButton(QStringLiteral("&Oui"), QMessageBox::YesRole);
  QPushButton* no = box.addButton(QStringLiteral("&Non"), QMessageBox::NoRole);
  yes->setObjectName(QStringLiteral("Oui"));
  no->setObjectName(QStringLiteral("Non"));
  // Replacing is the choice that loses something: Enter and Escape keep the file.
  box.setDefaultButton(no);
  box.setEscapeButton(no);
  box.exec();
  return box.clickedButton() == yes;
}

bool MainWindow::ReviewDialog(TReviewChoices& choices) {
  ReviewView dialog(choices, this);
  return dialog.exec() == QDialog::Accepted;
}

void MainWindow::CloseMainWindow() {
  // Queued, so the running handler finishes first; closing the last window ends the program.
  QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
}

std::string MainWindow::ExeName() { return PathBytes(QCoreApplication::applicationFilePath()); }

void MainWindow::RunHandler(const std::function<void()>& handler) {
  QString error;
  try {
    handler();
    return;
  } catch (const std::exception& e) {
    error = QString::fromUtf8(e.what());
  } catch (...) {
    error = QStringLiteral("erreur inconnue");
  }
  QMessageBox box(this);
  box.setObjectName(QStringLiteral("ErrorReport"));
  box.setWindowTitle(QStringLiteral("Jumelor"));
  box.setTextFormat(Qt::PlainText);
  box.setIcon(QMessageBox::Critical);
  box.setText(QStringLiteral("Une erreur s'est produite :\n") + error);
  box.setInformativeText(QStringLiteral("Continuer, ou fermer le programme ?"));
  QPushButton* carryOn = box.addButton(QStringLiteral("Continuer"), QMessageBox::AcceptRole);
  QPushButton* stop = box.addButton(QStringLiteral("Fermer le programme"), QMessageBox::DestructiveRole);
  stop->setObjectName(QStringLiteral("Stop"));
  carryOn->setObjectName(QStringLiteral("CarryOn"));
  box.setDefaultButton(carryOn);
  box.exec();
  if (box.clickedButton() == stop) CloseMainWindow();
}

}  // namespace jumelor
