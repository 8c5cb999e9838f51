// The window on a screen scaled by 2 (this executable sets QT_SCALE_FACTOR=2): the
// pictures are drawn from their files of twice the size, as sharp as the text.
#include <QImage>
#include <QPainter>

#include "ui_test_support.h"

namespace sagitor::testing {
namespace {

using ScaledBy2 = WindowTest;

TEST_F(ScaledBy2, PicturesComeFromTheirSharpFiles) {
  Form1Controls& f = Form();
  ASSERT_EQ(f.window->devicePixelRatio(), 2);
  struct Case {
    const char* name;
    QLabel* label;
    const char* file;
  };
  const Case cases[] = {
      {"logo, at its own size and cut off", f.Image1, ":/pictures/logo@2x.jpg"},
      {"photograph, stretched", f.Image2, ":/pictures/gauge_photo@2x.jpg"},
      {"diagram", f.Image3, ":/pictures/diagram@2x.jpg"},
  };
  Click(f.Btn3points);
  for (const auto& c : cases) {
    const QImage sharp(c.file);
    ASSERT_FALSE(sharp.isNull()) << c.name;
    // What the label shows, drawn from the sharp file the way it draws a picture.
    QImage expected(c.label->size() * 2, QImage::Format_ARGB32_Premultiplied);
    expected.setDevicePixelRatio(2);
    expected.fill(c.label->palette().color(QPalette::Window));
    QPainter painter(&expected);
    if (c.label->hasScaledContents())
      painter.drawImage(QPoint(0, 0), sharp.scaled(expected.size(), Qt::IgnoreAspectRatio,
                                                   Qt::SmoothTransformation));
    else
      painter.drawImage(QPoint(0, 0), sharp);
    painter.end();
    const QImage shown = c.label->grab().toImage().convertToFormat(expected.format());
    EXPECT_EQ(shown.size(), expected.size()) << c.name;
    EXPECT_TRUE(shown == expected) << c.name;
  }
}

}  // namespace
}  // namespace sagitor::testing
