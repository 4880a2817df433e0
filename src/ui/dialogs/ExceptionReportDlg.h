#pragma once
// The exception report: the error text, a screenshot of the active window
// and the debug log, which the user may send to the web service at
// "/report_exception.php" on the program's web host.

#include <QDialog>
#include <QList>
#include <QPair>
#include <QString>

class QCheckBox;
class QPlainTextEdit;
class QPushButton;
class TLinkLabel;
class TScreenshotPreview;

// The whole report sequence for the message: screenshot, dialog, thanks when
// sent. Never throws. While one report is showing, a further call does
// nothing (its error has been logged by whoever called).
void ShowExceptionReport(const QString &message);
// Writes a JPEG of the active window (else the first visible window) to the
// file, replacing an older one; false when there is no window or it cannot be
// written. Never throws.
bool CaptureScreen(const QString &fileName);

class TExceptionReportDlg : public QDialog {
  Q_OBJECT
public:
  using TParams = QList<QPair<QString, QString>>;

  explicit TExceptionReportDlg(QWidget *parent = nullptr);

  void SetMessage(const QString &message) { MessageText = message; }
  // Shows the picture when the name is not empty, and includes it by default.
  void SetScreenshotFile(const QString &fileName);
  // Prepares the text and the report's fields, then shows the dialog modally.
  int Execute();
  // What Execute does before showing; tests drive the dialog without a modal loop.
  void Prepare();
  // The displayed form of a message (a short name for some kinds of failure).
  static QString DisplayText(const QString &message);

  bool Sent() const { return FSent; }
  const TParams &Params() const { return FParams; }
  const QString &Response() const { return FResponse; }
  // The time limit of the post; 30 s unless a test sets another.
  static int &SendTimeoutMs();

private:
  void BuildReportParams();
  void AddScreenshotParam();
  void AddLogParam();
  void SubmitReport();
  void SendReport();
  void SetParam(const QString &name, const QString &value);
  void SetButtonsEnabled(bool enabled);

  QPlainTextEdit *memMessage;
  TLinkLabel *LblLink;
  TLinkLabel *LblNotify;
  QCheckBox *ChkScreenshot;
  TScreenshotPreview *ImgScreenshot;
  QCheckBox *ChkLog;
  QPlainTextEdit *MemLog;
  QPushButton *OKBtn;
  QPushButton *CancelBtn;

  bool FSent = false;
  QString ScreenshotFile;
  QString MessageText;
  TParams FParams;
  QString FResponse;
};
