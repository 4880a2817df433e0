/*
 * Collects a failure report and posts it to the web service. ShowExceptionReport grabs a picture
 * of the current window before the dialog exists, then runs TExceptionReportDlg modally. Execute
 * calls Prepare, which picks the displayed text and builds the base fields in FParams. Sending,
 * from the button or the link label, first adds or drops the screenshot and log fields according
 * to the check boxes. SendReport then splits the fields into form fields and one file field and
 * posts them, and FSent and FResponse keep the outcome for the caller.
 */
#include "ui/dialogs/ExceptionReportDlg.h"

#include "app/App.h"
#include "app/AppEnvironment.h"
#include "app/DebugHelper.h"
#include "app/HttpClient.h"
#include "app/Log.h"
#include "app/Logger.h"
#include "app/Settings.h"
#include "app/WebHost.h"
#include "ui/toolkit/ControlUtils.h"
#include "ui/toolkit/DesktopService.h"
#include "ui/toolkit/Hourglass.h"
#include "ui/toolkit/LinkLabel.h"
#include "ui/toolkit/MessageService.h"
#include "ui/toolkit/SlotGuard.h"

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QFrame>
#include <QHBoxLayout>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QResizeEvent>
#include <QVBoxLayout>

namespace {

// Sent as the "app_version" field of every report.
const char *const ReportAppVersion = "2.6.2.220411";
// The service's answer is kept but never read; a few KiB hold any real one.
const qint64 MaxAnswerBytes = 4096;
// Shown in LblLink, and opened on click, only for the driver message that DisplayText extends.
const char *const MongoDriverPage =
    "https://www.mongodb.com/docs/languages/c/c-driver/current/install-from-source/";

// The active window comes first. When none is active, the first visible top-level window is used,
// else null, and no picture is taken.
QWidget *WindowToCapture() {
  if (QWidget *active = QApplication::activeWindow())
    return active;
  for (QWidget *window : QApplication::topLevelWidgets())
    if (window->isVisible() && window->isWindow())
      return window;
  return nullptr;
}

} // namespace

// The screenshot as large as the control allows with its proportions kept,
// whatever size the dialog is given. The control's size comes from the
// dialog's layout, never from the picture, so a large picture cannot push
// the other controls aside and is never cut to a band.
class TScreenshotPreview : public TLinkLabel {
public:
  // The size policy is ignored in both directions, so the layout alone sizes the control and the
  // stretch factor of 2 given in the dialog decides its share.
  explicit TScreenshotPreview(QWidget *parent) : TLinkLabel(QString(), parent) {
    setAlignment(Qt::AlignCenter);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
  }

  void SetPicture(const QPixmap &picture) {
    FPicture = picture;
    Rescale();
  }

protected:
  // Each resize scales the kept original again, never the shown copy, so shrinking and then
  // growing loses no detail.
  void resizeEvent(QResizeEvent *event) override {
    TLinkLabel::resizeEvent(event);
    Rescale();
  }

private:
  // The picture is scaled in device pixels and tagged with the ratio so it stays sharp on
  // high-density screens. For example, a 200x100 room at ratio 2 gives a 400x200 target, a
  // 1600x1200 picture fits into it as about 267x200, and it is shown as about 133x100. With no
  // picture or an empty room the label is cleared.
  void Rescale() {
    const QSize room = contentsRect().size();
    if (FPicture.isNull() || room.isEmpty()) {
      clear();
      return;
    }
    const qreal ratio = devicePixelRatioF();
    QPixmap shown = FPicture.scaled(room * ratio, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    shown.setDevicePixelRatio(ratio);
    setPixmap(shown);
  }

  // The full-size picture as loaded; only scaled copies of it are ever set on the label.
  QPixmap FPicture;
};

bool CaptureScreen(const QString &fileName) {
  try {
    // The old file is removed first, so a failed capture never leaves an older picture under this
    // name.
    QFile::remove(fileName);
    QWidget *window = WindowToCapture();
    if (!window)
      return false;
    const QPixmap picture = window->grab();
    // Saved as JPEG at quality 70. The result is false when the grab is empty or the save fails.
    return !picture.isNull() && picture.save(fileName, "JPG", 70);
  } catch (...) {
    return false;
  }
}

void ShowExceptionReport(const QString &message) {
  // Keeps a second report from starting while this one's modal loop runs. It is reset after the
  // try block, whether that block finished or threw.
  static bool showing = false;
  if (showing)
    return;
  showing = true;
  try {
    // The path is taken before the folder is forced, so a failure to create the folder still
    // leaves a name, and CaptureScreen then simply fails to save.
    QString screenshot = GetAppConfigFolder() + QStringLiteral("screenshot.jpg");
    try {
      ForceAppConfigFolder();
    } catch (...) {
      // Without the folder there is no picture; the report goes on.
    }
    // The picture is taken before the dialog is built, so it shows the program's window rather
    // than the report. An empty name makes the dialog show no picture and leave the screenshot
    // unchecked.
    if (!CaptureScreen(screenshot))
      screenshot.clear();
    bool sent = false;
    {
      // Scoped so the dialog is destroyed before the thanks message appears.
      TExceptionReportDlg dialog;
      dialog.SetMessage(message);
      dialog.SetScreenshotFile(screenshot);
      dialog.Execute();
      sent = dialog.Sent();
    }
    if (sent)
      TMessages::ShowMessage(QStringLiteral("Thanks for your report."));
  } catch (...) {
    TLog::Global().Error(TApp::CurrentExceptionMessage());
  }
  showing = false;
}

// A function-local static, so tests can assign a limit through the returned reference before a
// send.
int &TExceptionReportDlg::SendTimeoutMs() {
  static int timeoutMs = 30000;
  return timeoutMs;
}

TExceptionReportDlg::TExceptionReportDlg(QWidget *parent) : QDialog(parent) {
  setObjectName(QStringLiteral("TExceptionReportDlg"));
  setWindowTitle(QStringLiteral("Error Message"));
  resize(394, 433);

  auto *bevel = Named(new QFrame(this), QStringLiteral("Bevel1"));
  bevel->setFrameShape(QFrame::StyledPanel);
  memMessage = Named(new QPlainTextEdit(bevel), QStringLiteral("memMessage"));
  memMessage->setReadOnly(true);
  LblLink = Named(new TLinkLabel(QString(), bevel), QStringLiteral("LblLink"));
  LblLink->setWordWrap(true);
  // Hidden until Prepare finds the driver message.
  LblLink->hide();
  auto *bevelLayout = new QVBoxLayout(bevel);
  bevelLayout->addWidget(memMessage);
  bevelLayout->addWidget(LblLink);

  LblNotify = Named(new TLinkLabel(QStringLiteral("Report error and search the solution"), this),
                    QStringLiteral("LblNotify"));
  ChkScreenshot = Named(new QCheckBox(QStringLiteral("Include Screenshot"), this), "ChkScreenshot");
  ChkScreenshot->setChecked(true);
  ImgScreenshot = Named(new TScreenshotPreview(this), QStringLiteral("ImgScreenshot"));
  ImgScreenshot->setMinimumHeight(80);
  ChkLog = Named(new QCheckBox(QStringLiteral("Include Log"), this), QStringLiteral("ChkLog"));
  ChkLog->setChecked(true);
  MemLog = Named(new QPlainTextEdit(this), QStringLiteral("MemLog"));
  MemLog->setReadOnly(true);
  // Shows the log as it stands when the dialog is built; the "log" field reads it again at send
  // time.
  MemLog->setPlainText(TDebugHelper::GetLog());
  OKBtn = Named(new QPushButton(QStringLiteral("Send Report"), this), QStringLiteral("OKBtn"));
  OKBtn->setDefault(true);
  CancelBtn = Named(new QPushButton(QStringLiteral("Close"), this), QStringLiteral("CancelBtn"));

  auto *buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(OKBtn);
  buttons->addWidget(CancelBtn);
  auto *layout = new QVBoxLayout(this);
  // The message, the preview and the log share the spare height equally through their stretch
  // factor of 2.
  layout->addWidget(bevel, 2);
  layout->addWidget(LblNotify);
  layout->addWidget(ChkScreenshot);
  layout->addWidget(ImgScreenshot, 2);
  layout->addWidget(ChkLog);
  layout->addWidget(MemLog, 2);
  layout->addLayout(buttons);

  // Unchecking only hides the control. Whether the field is sent is decided from the check box in
  // AddLogParam and AddScreenshotParam.
  connect(ChkLog, &QCheckBox::toggled, this, Guarded([this](bool on) { MemLog->setVisible(on); }));
  connect(ChkScreenshot, &QCheckBox::toggled, this,
          Guarded([this](bool on) { ImgScreenshot->setVisible(on); }));
  // Opens the saved JPEG with the desktop's viewer; does nothing when there is no file.
  connect(ImgScreenshot, &TLinkLabel::Clicked, this, Guarded([this] {
            if (!ScreenshotFile.isEmpty())
              TDesktop::OpenFile(ScreenshotFile);
          }));
  connect(LblLink, &TLinkLabel::Clicked, this,
          Guarded([this] { TDesktop::OpenUrl(QUrl(LblLink->text())); }));
  // Does the same as Send Report, with a wait cursor on the label while the post runs.
  connect(LblNotify, &TLinkLabel::Clicked, this, Guarded([this] {
            {
              THourglass wait(LblNotify);
              SubmitReport();
            }
            accept();
          }));
  // The dialog closes as accepted whatever the send's outcome; Sent() tells the caller whether the
  // report reached the service.
  connect(OKBtn, &QPushButton::clicked, this, Guarded([this] {
            SubmitReport();
            accept();
          }));
  connect(CancelBtn, &QPushButton::clicked, this, Guarded([this] { reject(); }));
}

void TExceptionReportDlg::SetScreenshotFile(const QString &fileName) {
  ScreenshotFile = fileName;
  // An empty name gives a null pixmap, which the preview clears. Unchecking then emits toggled,
  // which hides the preview.
  ImgScreenshot->SetPicture(fileName.isEmpty() ? QPixmap() : QPixmap(fileName));
  ChkScreenshot->setChecked(!fileName.isEmpty());
}

// The first matching rule wins: "Access violation in module" becomes "Memory Error". Only the
// driver rule keeps the message, and it appends an install hint.
QString TExceptionReportDlg::DisplayText(const QString &message) {
  if (message.startsWith(QLatin1String("Assertion failure")))
    return QStringLiteral("Assertion failure");
  if (message.startsWith(QLatin1String("Access violation")))
    return QStringLiteral("Memory Error");
  if (message.contains(QLatin1String("UniDAC")))
    return QStringLiteral("Database Error");
  if (message.contains(QLatin1String("Cannot load client library")) &&
      message.contains(QLatin1String("libmongoc")))
    return message + QStringLiteral("\r\n\r\nYou need to install the MongoDB C Driver.");
  return message;
}

void TExceptionReportDlg::Prepare() {
  const QString shown = DisplayText(MessageText);
  // True only for the driver rule. An unchanged message is equal to itself, and a short name never
  // starts with the longer message it came from. For example, "Assertion failure: x" gives
  // "Assertion failure", which does not start with the whole message.
  const bool mongo = shown != MessageText && shown.startsWith(MessageText);
  LblLink->setText(mongo ? QString::fromLatin1(MongoDriverPage) : QString());
  LblLink->setVisible(mongo);
  memMessage->setPlainText(shown);
  // The fields are rebuilt from scratch each time, which drops any screenshot and log fields left
  // by an earlier send.
  BuildReportParams();
}

int TExceptionReportDlg::Execute() {
  Prepare();
  return exec();
}

void TExceptionReportDlg::BuildReportParams() {
  FParams.clear();
  QString systemInfo;
  try {
    systemInfo = TApp::Instance().GetSystemInfo();
  } catch (...) {
    // When the system info cannot be gathered, the OS name goes into the "info" field.
    systemInfo = GetOSName();
  }
  SetParam(QStringLiteral("app_name"), QStringLiteral("PGQuenby"));
  SetParam(QStringLiteral("os_version"), GetOSName());
  SetParam(QStringLiteral("app_version"), QString::fromLatin1(ReportAppVersion));
  // The "info" field joins the raw message, not the displayed one, with the system info, separated
  // by CR-LF pairs.
  SetParam(QStringLiteral("info"), QStringLiteral("Exception: ") + MessageText +
                                       QStringLiteral("\r\n\r\nSystem Info: ") + systemInfo);
  SetParam(QStringLiteral("msg"), MessageText);
}

// Keeps one entry per name in insertion order. An existing name gets the new value, or is removed
// when the value is empty; a new name with an empty value is not added. So unchecking Include Log
// before a second send removes the "log" field set by the first.
void TExceptionReportDlg::SetParam(const QString &name, const QString &value) {
  for (qsizetype i = 0; i < FParams.size(); ++i)
    if (FParams.at(i).first == name) {
      if (value.isEmpty())
        FParams.removeAt(i);
      else
        FParams[i].second = value;
      return;
    }
  if (!value.isEmpty())
    FParams.append({name, value});
}

void TExceptionReportDlg::AddScreenshotParam() {
  // The screenshot is included only when its box is checked and the file still exists on disk.
  const bool include = ChkScreenshot->isChecked() && QFile::exists(ScreenshotFile);
  SetParam(QStringLiteral("screenshot"), include ? ScreenshotFile : QString());
}

void TExceptionReportDlg::AddLogParam() {
  SetParam(QStringLiteral("log"), ChkLog->isChecked() ? TDebugHelper::GetLog() : QString());
}

// The fields are set first because SendReport reads them from FParams.
void TExceptionReportDlg::SubmitReport() {
  AddScreenshotParam();
  AddLogParam();
  SendReport();
}

void TExceptionReportDlg::SendReport() {
  THttpFields fields;
  QString fileField, fileName;
  for (const auto &param : FParams) {
    // Any field whose name contains "screenshot", in any case, becomes the uploaded file, with its
    // value taken as the file path; with several such fields the last wins. All others go as plain
    // form fields.
    if (param.first.toLower().contains(QLatin1String("screenshot"))) {
      fileField = param.first;
      fileName = param.second;
    } else {
      fields.append(param);
    }
  }
  // Read before the post, so the log is cleared according to the choice in force when sending
  // began.
  const bool logIncluded = ChkLog->isChecked();
  // Disabled during the blocking post so that a second click cannot start another one.
  SetButtonsEnabled(false);
  try {
    THttpClient client(SendTimeoutMs(), MaxAnswerBytes);
    // The service has taken the report once it answers 2xx; the page it
    // answers with is not read past the limit and cannot undo that.
    client.SetSuccessStatusSuffices(true);
    const QUrl url = WebHostUrl(QStringLiteral("/report_exception.php"));
    const QByteArray answer = fileField.isEmpty()
                                  ? client.FormPost(url, fields)
                                  : client.FileFormPost(url, fields, fileField, fileName);
    // Kept for Response(), decoded as UTF-8.
    FResponse = QString::fromUtf8(answer);
    FSent = true;
  } catch (...) {
    const QString failure = TApp::CurrentExceptionMessage();
    TLog::Global().Info(QStringLiteral("The error report was not sent: ") + failure);
    TMessages::ShowMessage(failure);
  }
  SetButtonsEnabled(true);
  // The log goes only once it has reached the service, so a failed send loses nothing.
  if (FSent && logIncluded)
    TDebugHelper::Clear();
}

void TExceptionReportDlg::SetButtonsEnabled(bool enabled) {
  OKBtn->setEnabled(enabled);
  CancelBtn->setEnabled(enabled);
  LblNotify->setEnabled(enabled);
}
