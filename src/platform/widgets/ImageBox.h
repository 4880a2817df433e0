#pragma once
// A picture view with zoom and fit. The box keeps the encoded bytes it was
// loaded from, so whoever stores the picture stores exactly those bytes (a
// JPEG is never encoded again, and a format Qt only reads still saves).

#include <QAbstractScrollArea>
#include <QByteArray>
#include <QPixmap>
#include <QString>

class TImageBox : public QAbstractScrollArea {
  Q_OBJECT
public:
  static constexpr int MinScale = 1;
  static constexpr int MaxScale = 3200;

  explicit TImageBox(QWidget *parent = nullptr);

  // Decodes the bytes and shows the picture; raises EQuenbyError, keeping the
  // previous picture, when they are no picture a reader of this system knows.
  void LoadFromData(const QByteArray &bytes);
  // The file's bytes, as LoadFromData.
  void LoadFromFile(const QString &fileName);
  // Writes the bytes the picture was loaded from; raises EQuenbyError when the
  // file cannot be written.
  void SaveToFile(const QString &fileName) const;
  void Clear();

  bool HasImage() const { return !FPixmap.isNull(); }
  const QByteArray &ImageData() const { return FData; }
  // The reader's name of the picture's format ("png", "jpeg"); empty without one.
  const QByteArray &ImageFormat() const { return FFormat; }
  QSize ImageSize() const { return FPixmap.size(); }

  // The scale the picture is shown at, in percent (the fitted one while fitting).
  int ImageScale() const;
  // Shows the picture at the scale and stops fitting; a scale of 0 or less is
  // ignored, others are kept between MinScale and MaxScale.
  void SetImageScale(int percent);

  bool FitToWindow() const { return FFitToWindow; }
  void SetFitToWindow(bool on);
  // While fitting, pictures smaller than the window keep their own size.
  bool FitOnlyBig() const { return FFitOnlyBig; }
  void SetFitOnlyBig(bool on);
  // While fitting, fit the width (or the height) alone and scroll the other way.
  bool FitWidth() const { return FFitWidth; }
  void SetFitWidth(bool on);
  bool FitHeight() const { return FFitHeight; }
  void SetFitHeight(bool on);
  bool Centered() const { return FCentered; }
  void SetCentered(bool on);

  // Where the picture is painted, in viewport coordinates.
  QRect ImageRect() const;

protected:
  void paintEvent(QPaintEvent *event) override;
  void resizeEvent(QResizeEvent *event) override;

private:
  double FittedFactor() const;
  double Factor() const;
  QSize ShownSize() const;
  void Relayout();

  QByteArray FData;
  QByteArray FFormat;
  QPixmap FPixmap;
  int FScale = 100;
  bool FFitToWindow = true;
  bool FFitOnlyBig = false;
  bool FFitWidth = false;
  bool FFitHeight = false;
  bool FCentered = true;
};
