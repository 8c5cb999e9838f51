/*
 * Tests the window's decorative parts (labels, pictures, frames and panels) and the application
 * icon. The fixture tests take the form from Form(), draw widgets off screen with grab() and count
 * the pixels of one exact colour with CountPixels. Their checks therefore rest on what is painted,
 * not only on widget properties. The last test needs no fixture: it compares the application's
 * icon with the one a freshly created form shows.
 */
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <initializer_list>
#include <string>

#include "ui_test_support.h"

namespace sagitor::testing {
namespace {

using Decorations = WindowTest;

// Returns a w×h pixmap in a single colour, so a picture swapped for it shows how many of its
// pixels get drawn.
QPixmap Solid(int w, int h, QColor color) {
  QPixmap p(w, h);
  p.fill(color);
  return p;
}

// Compares QColor values exactly; a grab that is fully red over 250×288 pixels gives 72000.
int CountPixels(const QImage& image, QColor color) {
  int n = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) n += image.pixelColor(x, y) == color;
  return n;
}

TEST_F(Decorations, CreditsShowTheirTextsInTheirColours) {
  Form1Controls& f = Form();
  EXPECT_EQ(f.Label1->text(), "Sagitor  v 1.0.0 ");
  const QColor red(255, 0, 0), blue(0, 0, 255), navy(0, 0, 128), silver(192, 192, 192);
  struct Case {
    QLabel* label;
    QColor ink;
    int pixels;
  };
  // The expected ink and font pixel size of each label: the first three are 19 px (red, red,
  // blue), and the other four are navy at 13 px.
  const Case cases[] = {{f.Label1, red, 19},  {f.Label2, red, 19},  {f.Label3, blue, 19},
                        {f.Label4, navy, 13}, {f.Label5, navy, 13}, {f.Label6, navy, 13},
                        {f.Label7, navy, 13}};
  for (const auto& c : cases) {
    const std::string name = c.label->objectName().toStdString();
    // Each label is as large as its text and draws it in its colour on silver.
    EXPECT_EQ(c.label->size(), c.label->sizeHint()) << name;
    EXPECT_EQ(c.label->font().pixelSize(), c.pixels) << name;
    const QImage drawn = c.label->grab().toImage();
    EXPECT_GT(CountPixels(drawn, c.ink), 0) << name;
    // More than half of each grab must be the silver background, because the ink of the text
    // covers less than that.
    EXPECT_GT(CountPixels(drawn, silver), drawn.width() * drawn.height() / 2) << name;
  }
  // The photograph's frame lies on the photograph.
  EXPECT_EQ(f.Bevel1->geometry(), f.Image2->geometry());
  // The stored pictures have their own sizes.
  EXPECT_EQ(f.Image1->pixmap().size(), QSize(149, 101));
  EXPECT_EQ(f.Image2->pixmap().size(), QSize(217, 270));
  EXPECT_EQ(f.Image3->pixmap().size(), QSize(180, 180));
}

TEST_F(Decorations, ClickingALabelOrPictureDoesNothing) {
  Form1Controls& f = Form();
  // Takes a grab of the whole window before any click. The clicks and double clicks must leave the
  // drawing unchanged, raise no message and open neither panel.
  const QImage before = f.window->grab().toImage();
  for (QWidget* w :
       std::initializer_list<QWidget*>{f.Label1, f.Label2, f.Label3, f.Label4, f.Label5, f.Label6,
                                       f.Label7, f.Image1, f.Image2, f.Panel1}) {
    Click(w);
    QTest::mouseDClick(w, Qt::LeftButton);
  }
  EXPECT_EQ(f.window->grab().toImage(), before);
  EXPECT_TRUE(messages_.empty());
  EXPECT_FALSE(f.GroupTable->isVisible() || f.Group3points->isVisible());
}

TEST_F(Decorations, PhotographFillsItsFrameAndLogoIsNeverScaled) {
  Form1Controls& f = Form();
  const QColor red(255, 0, 0);
  // Uses the stored shape, a tall narrow one and a wide flat one. Each must give exactly 250×288
  // red pixels, so Image2 stretches any picture to its full area whatever its proportions.
  for (QSize size : {QSize(217, 270), QSize(40, 300), QSize(600, 90)}) {
    f.Image2->setPixmap(Solid(size.width(), size.height(), red));
    const QImage shot = f.Image2->grab().toImage();
    EXPECT_EQ(CountPixels(shot, red), 250 * 288) << size.width() << "x" << size.height();
  }
  // Larger: cut off at the right and bottom. Smaller: silver beside and below.
  f.Image1->setPixmap(Solid(300, 200, red));
  // Image1 is never scaled. A 300×200 picture shows only its 146×106 visible part, and a 50×40 one
  // keeps all 2000 pixels with silver around it, for example at (100, 80).
  EXPECT_EQ(CountPixels(f.Image1->grab().toImage(), red), 146 * 106);
  f.Image1->setPixmap(Solid(50, 40, red));
  const QImage small = f.Image1->grab().toImage();
  EXPECT_EQ(CountPixels(small, red), 50 * 40);
  EXPECT_EQ(small.pixelColor(100, 80), QColor(192, 192, 192));
}

TEST_F(Decorations, PanelsCoverWhatTheyLieOver) {
  Form1Controls& f = Form();
  // The check holds when the widget the window finds at the centre of `below` is the panel or one
  // of its children, so a button inside the panel counts too.
  auto covers = [&](QWidget* panel, QWidget* below) {
    QWidget* top = f.window->childAt(below->geometry().center());
    return top == panel || panel->isAncestorOf(top);
  };
  // The opened gauge panel must hide the photograph and Label2, but not the button that opened it.
  Click(f.BtnGauge);
  for (QWidget* w : {static_cast<QWidget*>(f.Image2), static_cast<QWidget*>(f.Label2)})
    EXPECT_TRUE(covers(f.GroupTable, w)) << w->objectName().toStdString();
  EXPECT_FALSE(covers(f.GroupTable, f.BtnGauge));
  Click(f.Btn3points);
  // The three-point panel covers the lower part of the gauge table, its buttons too.
  EXPECT_TRUE(covers(f.Group3points, f.BtnSave));
  EXPECT_TRUE(covers(f.Group3points, f.BtnGauge));
  EXPECT_FALSE(covers(f.Group3points, f.Panel1));
}

TEST(ApplicationIcon, TwoSmallSizesWithAlphaAndNoIconOfTheWindow) {
  const QIcon icon = QApplication::windowIcon();
  for (int size : {16, 32}) {
    EXPECT_TRUE(icon.availableSizes().contains(QSize(size, size))) << size;
    const QImage image = icon.pixmap(QSize(size, size)).toImage();
    EXPECT_EQ(image.size(), QSize(size, size));
    EXPECT_TRUE(image.hasAlphaChannel());
    EXPECT_EQ(image.pixelColor(0, size - 1).alpha(), 0);  // transparent background
    int blue = 0;
    for (int y = 0; y < size; ++y)
      for (int x = 0; x < size; ++x) {
        const QColor c = image.pixelColor(x, y);
        // Counts the opaque pixels whose blue exceeds their red by more than 60. More of these
        // than the side length (16 or 32) means the figure is drawn in blue.
        blue += c.alpha() > 128 && c.blue() > c.red() + 60;
      }
    EXPECT_GT(blue, size) << "the letter and arc are blue";
  }
  // WA_SetWindowIcon is off, so the form has no icon of its own; equal cache keys show it shows
  // the application's icon.
  const auto form = CreateForm1();
  EXPECT_FALSE(form->testAttribute(Qt::WA_SetWindowIcon));
  EXPECT_EQ(form->windowIcon().cacheKey(), icon.cacheKey());
}

}  // namespace
}  // namespace sagitor::testing
