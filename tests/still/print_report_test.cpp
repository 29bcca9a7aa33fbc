// The printed report: its lines, where they land on the page, and the picture box, read back from
// a PDF printed through the dialog seam with poppler's tools.

#include "display/print_report.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QPageLayout>
#include <QPageSize>
#include <QPrinter>
#include <QRegularExpression>
#include <cmath>
#include <sstream>

#include "fake_playback.h"
#include "platform/dialogs.h"
#include "platform/scripted_dialogs.h"
#include "still_test_support.h"

namespace zeb {
namespace {

using testing::fake_playback;
using testing::fake_still_source;
using testing::Quoted;
using testing::RunCommand;
using testing::scratch_folder;

// The print dialog answered with a PDF file on a chosen paper and orientation.
class pdf_printer_dialogs : public ScriptedDialogs {
  public:
    QPageSize::PageSizeId paper = QPageSize::Letter;
    QPageLayout::Orientation orientation = QPageLayout::Portrait;
    int resolution = 0;  // as the printer had it
    QString docName;     // as the dialog found it

    bool AskPrinter(QWidget* owner, QPrinter& printer) override {
        docName = printer.docName();
        if (!ScriptedDialogs::AskPrinter(owner, printer))
            return false;
        printer.setPageSize(QPageSize(paper));
        printer.setPageOrientation(orientation);
        resolution = printer.resolution();
        return true;
    }
};

// The colours of the corner blocks, top left, top right, bottom left, bottom right.
const QColor kCornerColours[4] = {QColor(230, 0, 0), QColor(0, 0, 230), QColor(230, 0, 230),
                                  QColor(0, 200, 230)};

// A picture of flat green with a block of its own colour in each corner, so the printed box
// shows whether the whole picture arrived and which way up.
QImage CornerMarkedImage(int width, int height) {
    QImage image(width, height, QImage::Format_RGB888);
    image.fill(QColor(0, 160, 0));
    const int m = std::max(8, width / 20);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if ((x < m || x >= width - m) && (y < m || y >= height - m))
                image.setPixelColor(x, y, kCornerColours[(y < m ? 0 : 2) + (x < m ? 0 : 1)]);
    return image;
}

still_picture ReportPicture(int width = 640, int height = 480) {
    still_picture p;
    p.image = CornerMarkedImage(width, height);
    p.time.year = 2024;
    p.time.month = 1;
    p.time.day = 31;
    p.time.hour = 23;
    p.time.minute = 59;
    p.time.second = 58;
    p.g_x = 0x10;
    p.g_y = 0x00;
    p.g_z = 0xF0;
    p.speed_knots = 28.8;
    return p;
}

const QDateTime kPrintTime(QDate(2024, 2, 5), QTime(8, 7, 6));

struct word_box {
    std::string text;
    double x_min, y_min, x_max, y_max;
};

std::vector<word_box> Words(const QString& pdf) {
    const std::string html = RunCommand("pdftotext -bbox " + Quoted(pdf) + " -");
    static const QRegularExpression re(QStringLiteral(
        R"re(<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">([^<]*)</word>)re"));
    std::vector<word_box> words;
    auto it = re.globalMatch(QString::fromStdString(html));
    while (it.hasNext()) {
        const auto m = it.next();
        words.push_back({m.captured(5).toStdString(), m.captured(1).toDouble(),
                         m.captured(2).toDouble(), m.captured(3).toDouble(),
                         m.captured(4).toDouble()});
    }
    return words;
}

std::string CollapseSpaces(const std::string& text) {
    std::string out;
    for (char c : text)
        if (c != ' ' || out.empty() || out.back() != ' ')
            out += c;
    return out;
}

// The non-blank lines of the page, runs of spaces closed up to one.
std::vector<std::string> Lines(const QString& pdf) {
    std::istringstream in(RunCommand("pdftotext -layout " + Quoted(pdf) + " -"));
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        const auto first = line.find_first_not_of(" \f");
        if (first != std::string::npos)
            lines.push_back(CollapseSpaces(line.substr(first)));
    }
    return lines;
}

class PrintReport : public ::testing::Test {
  protected:
    QString Print(const still_picture& picture) {
        pdf = folder.file(QStringLiteral("report.pdf"));
        dialogs.QueuePrinterPdf(pdf);
        outcome = PrintPicture(nullptr, picture, kPrintTime);
        return pdf;
    }

    // The page rendered at `dpi` by poppler.
    QImage Render(int dpi) {
        const QString base = folder.file(QStringLiteral("page"));
        RunCommand("pdftoppm -r " + std::to_string(dpi) + " -png -singlefile " + Quoted(pdf) + " " +
                   Quoted(base));
        return QImage(base + QStringLiteral(".png"));
    }

    scratch_folder folder;
    pdf_printer_dialogs dialogs;
    ScopedDialogs installed{dialogs};
    QString pdf;
    print_outcome outcome = print_outcome::no_picture;
};

TEST_F(PrintReport, printsOnePageWithTheReportLinesInOrder) {
    Print(ReportPicture());
    ASSERT_EQ(outcome, print_outcome::printed);
    EXPECT_NE(RunCommand("pdfinfo " + Quoted(pdf)).find("Pages:           1\n"), std::string::npos);
    const std::string rule(89, '_');
    const std::vector<std::string> expected = {
        "Manager Print Service",
        rule,
        "- Recording Date : 1/31/2024 Wed 11:59:58 PM",
        "- G-Sensor : X=256.0   Y=0.0   Z=-256.0",
        "- GPS Speed : 51.9km/h, 32.2m/h",
        "640 x 480 PIXEL",
        rule,
        "2/5/2024 Mon  08:07:06 AM",
    };
    // pdftotext closes up runs of spaces; the exact texts are checked in ReportTextsTest.
    std::vector<std::string> collapsed;
    for (const auto& line : expected)
        collapsed.push_back(CollapseSpaces(line));
    EXPECT_EQ(Lines(pdf), collapsed);
}

// Points (the PDF's unit) of a length in printer pixels.
double Points(int pixels, int resolution) {
    return pixels * 72.0 / resolution;
}

const word_box* FirstWordStarting(const std::vector<word_box>& words, const std::string& start,
                                  size_t from = 0) {
    for (size_t i = from; i < words.size(); ++i)
        if (words[i].text.rfind(start, 0) == 0)
            return &words[i];
    return nullptr;
}

// Each line's first word at the distances derived from the resolution: the title one inch from
// the top, every other line from the line above it (u(n) = n/84 inch, A = the font's line height,
// measured as the title's box height), the size line at the picture's lower edge.
TEST_F(PrintReport, everyLineIsWithinAPointOfItsPosition) {
    Print(ReportPicture());
    ASSERT_EQ(outcome, print_outcome::printed);
    const int r = dialogs.resolution;
    ASSERT_GT(r, 0);
    const auto u = [r](int n) { return int(std::lround(n * double(r) / 84.0)); };
    const auto words = Words(pdf);
    const word_box* title = FirstWordStarting(words, "Manager");
    ASSERT_NE(title, nullptr);
    const double a = title->y_max - title->y_min;  // points
    const double x0 = Points(r + 50, r);
    const double top = Points(r, r);
    // Letter portrait: the picture box is 8.5 - 2.5 inches wide and 3/4 of that high.
    const int box_height = 3 * (r * 85 / 10 - 2 * r - r / 2) / 4;
    const double size_y = Points(r + u(120) + box_height, r);
    const struct {
        std::string first_word;
        double y;
    } expected[] = {
        {"Manager", top},
        {"_____", top + a + Points(u(1), r)},
        {"Recording", top + 2 * a + Points(u(1) + u(10), r)},
        {"G-Sensor", top + 3 * a + Points(u(1) + u(10) + u(4), r)},
        {"GPS", top + 4 * a + Points(u(1) + u(10) + u(8), r)},
        {"640", size_y},
        {"_____", size_y + a + Points(u(200), r)},
        {"2/5/2024", size_y + 2 * a + Points(u(200) + u(6), r)},
    };
    size_t from = 0;
    for (const auto& line : expected) {
        const word_box* w = FirstWordStarting(words, line.first_word, from);
        ASSERT_NE(w, nullptr) << line.first_word;
        from = size_t(w - words.data()) + 1;
        EXPECT_NEAR(w->y_min, line.y, 1.0) << line.first_word;
        // The "-" before a label starts the line; labels follow it on the same line.
        const bool label = line.first_word == "Recording" || line.first_word == "G-Sensor" ||
                           line.first_word == "GPS";
        const word_box& start = label ? *(w - 1) : *w;
        EXPECT_NEAR(start.x_min, x0, 1.0) << line.first_word;
    }
}

struct box {
    int left = -1, top = -1, right = -1, bottom = -1;  // inclusive
};

// Every colour of the test picture is saturated; the page, the text and its smoothing are grey.
bool IsPicturePixel(QRgb p) {
    const int high = std::max({qRed(p), qGreen(p), qBlue(p)});
    const int low = std::min({qRed(p), qGreen(p), qBlue(p)});
    return high - low > 100;
}

box PictureBox(const QImage& page) {
    box b;
    for (int y = 0; y < page.height(); ++y) {
        for (int x = 0; x < page.width(); ++x) {
            if (!IsPicturePixel(page.pixel(x, y)))
                continue;
            if (b.left < 0 || x < b.left)
                b.left = x;
            if (b.top < 0)
                b.top = y;
            b.right = std::max(b.right, x);
            b.bottom = y;
        }
    }
    return b;
}

bool Near(QRgb p, const QColor& c) {
    return std::abs(qRed(p) - c.red()) < 50 && std::abs(qGreen(p) - c.green()) < 50 &&
           std::abs(qBlue(p) - c.blue()) < 50;
}

// Each corner of the printed picture shows its own colour, the middle none of them.
void ExpectCornersInPlace(const QImage& page, const box& b) {
    const int in = 3;
    const QPoint corners[4] = {{b.left + in, b.top + in},
                               {b.right - in, b.top + in},
                               {b.left + in, b.bottom - in},
                               {b.right - in, b.bottom - in}};
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(Near(page.pixel(corners[i]), kCornerColours[i]))
            << "corner " << i << ": " << QColor(page.pixel(corners[i])).name().toStdString();
    const QRgb middle = page.pixel((b.left + b.right) / 2, (b.top + b.bottom) / 2);
    for (const QColor& c : kCornerColours)
        EXPECT_FALSE(Near(middle, c));
}

TEST_F(PrintReport, pictureBoxIsWhereTheResolutionPutsIt) {
    Print(ReportPicture());
    ASSERT_EQ(outcome, print_outcome::printed);
    const int dpi = 100;
    const QImage page = Render(dpi);
    ASSERT_EQ(page.size(), QSize(850, 1100));  // Letter
    const box b = PictureBox(page);
    // x one inch, y one inch + 120/84 inch; 6 x 4.5 inches.
    EXPECT_NEAR(b.left, 100, 2);
    EXPECT_NEAR(b.top, 100 + 120 * 100 / 84.0, 2);
    EXPECT_NEAR(b.right + 1, 100 + 600, 2);
    EXPECT_NEAR(b.bottom + 1, 100 + 120 * 100 / 84.0 + 450, 2);
}

// The picture on the page is the whole picture, the right way up, in its own proportions and
// centred in the 4:3 box (one inch in, 6 x 4.5 inches): 5:4 is narrower than the box, 3:2 lower.
TEST_F(PrintReport, pictureIsPrintedWholeUprightInItsOwnProportions) {
    const double box_top = 100 + 120 * 100 / 84.0;
    const struct {
        int width, height;
        double left, top, right, bottom;  // at 100 dpi, edges exclusive
    } cases[] = {
        {1280, 1024, 100 + 37.5 / 2, box_top, 700 - 37.5 / 2, box_top + 450},
        {720, 480, 100, box_top + 25, 700, box_top + 425},
        {640, 480, 100, box_top, 700, box_top + 450},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.width << "x" << c.height);
        Print(ReportPicture(c.width, c.height));
        ASSERT_EQ(outcome, print_outcome::printed);
        const QImage page = Render(100);
        const box b = PictureBox(page);
        ASSERT_GT(b.right - b.left, 500);
        EXPECT_NEAR(b.left, c.left, 2);
        EXPECT_NEAR(b.top, c.top, 2);
        EXPECT_NEAR(b.right + 1, c.right, 2);
        EXPECT_NEAR(b.bottom + 1, c.bottom, 2);
        ExpectCornersInPlace(page, b);
        EXPECT_NE(RunCommand("pdftotext -layout " + Quoted(pdf) + " -")
                      .find(QString::asprintf("%d x %d PIXEL", c.width, c.height).toStdString()),
                  std::string::npos);
    }
}

// The print job is named after the recording's date and time, with nothing in the name that a
// file system refuses; a print-to-file dialog proposes it as the file name.
TEST_F(PrintReport, jobIsNamedAfterTheRecordingTime) {
    Print(ReportPicture());
    ASSERT_EQ(outcome, print_outcome::printed);
    EXPECT_EQ(dialogs.docName, u"20240131235958");
    EXPECT_NE(RunCommand("pdfinfo " + Quoted(pdf)).find("20240131235958"), std::string::npos);
}

TEST_F(PrintReport, landscapeKeepsPictureAndLinesOnThePage) {
    dialogs.orientation = QPageLayout::Landscape;
    Print(ReportPicture());
    ASSERT_EQ(outcome, print_outcome::printed);
    const double page_height_pt = 8.5 * 72;
    const auto words = Words(pdf);
    ASSERT_FALSE(words.empty());
    for (const auto& w : words)
        EXPECT_LE(w.y_max, page_height_pt - 72 + 0.5) << w.text;  // inside the foot margin
    EXPECT_EQ(Lines(pdf).back(), "2/5/2024 Mon 08:07:06 AM");

    const QImage page = Render(100);
    ASSERT_EQ(page.size(), QSize(1100, 850));
    const box b = PictureBox(page);
    const int w = b.right - b.left + 1, h = b.bottom - b.top + 1;
    EXPECT_NEAR(b.left, 100, 2);
    EXPECT_NEAR(b.top, 100 + 120 * 100 / 84.0, 2);
    EXPECT_NEAR(double(w) / h, 4.0 / 3.0, 0.02);
    EXPECT_LT(b.bottom, 850 - 100);
    ExpectCornersInPlace(page, b);
    // The gap under the picture narrows before the picture does: nearly as wide as on a portrait
    // page (600 pixels at 100 dpi).
    EXPECT_GT(w, 550);
    // The size line stays at the picture's lower edge.
    const word_box* size = FirstWordStarting(words, "640");
    ASSERT_NE(size, nullptr);
    EXPECT_NEAR(size->y_min, (b.bottom + 1) * 72.0 / 100, 1.5);
}

TEST_F(PrintReport, cancelledDialogPrintsNothingAndSaysNothing) {
    dialogs.QueuePrinterPdf(std::nullopt);
    EXPECT_EQ(PrintPicture(nullptr, ReportPicture(), kPrintTime), print_outcome::cancelled);
    ASSERT_EQ(dialogs.requests().size(), 1u);
    EXPECT_EQ(dialogs.requests()[0].what, ScriptedDialogs::kind::printer);
    EXPECT_TRUE(QDir(folder.path()).entryList(QDir::Files).isEmpty());
}

TEST_F(PrintReport, commandPausesPrintsAndResumesPlay) {
    fake_playback player(kModeBackward, 2);
    fake_still_source source(ReportPicture());
    pdf = folder.file(QStringLiteral("cmd.pdf"));
    dialogs.QueuePrinterPdf(pdf);
    EXPECT_EQ(RunPrintCommand(nullptr, player, source, kPrintTime), print_outcome::printed);
    EXPECT_EQ(player.calls, (std::vector<std::string>{"pause", "resume 4 2"}));
    EXPECT_TRUE(QFileInfo::exists(pdf));
}

TEST_F(PrintReport, commandWithoutPlaybackOrPictureDoesNothing) {
    fake_playback idle(kModeIdle, 1);
    fake_still_source source(ReportPicture());
    EXPECT_EQ(RunPrintCommand(nullptr, idle, source, kPrintTime), print_outcome::not_playing);
    EXPECT_TRUE(idle.calls.empty());
    EXPECT_EQ(source.takes, 0);

    fake_playback stepping(kModeStepForward, 1);
    fake_still_source empty(still_picture{});
    EXPECT_EQ(RunPrintCommand(nullptr, stepping, empty, kPrintTime), print_outcome::no_picture);
    EXPECT_EQ(stepping.calls, (std::vector<std::string>{"pause"}));
    EXPECT_TRUE(dialogs.requests().empty());
}

// ---- layout and texts without a printer ----

TEST(ReportLayoutTest, portraitPagesGetTheFullWidthBox) {
    const struct {
        page_metrics page;
        QRect picture;
    } cases[] = {
        // 600 dpi Letter: W = 5100 - 1200 - 300, H = 3/4 W, at (600, 600 + 857).
        {{600, 600, 5100, 6600}, QRect(600, 1457, 3600, 2700)},
        // 1200 dpi A4 (210 x 297 mm).
        {{1200, 1200, 9921, 14031}, QRect(1200, 2914, 6921, 5190)},
        // 300 dpi Letter.
        {{300, 300, 2550, 3300}, QRect(300, 729, 1800, 1350)},
    };
    for (const auto& c : cases) {
        const int a = ReportUnits(10, c.page.dpi_y) * 115 / 100;
        EXPECT_EQ(LayoutReport(c.page, a).picture, c.picture) << c.page.dpi_y;
    }
}

TEST(ReportLayoutTest, shortPageNarrowsTheGapThenTheBoxToFitAboveTheFootMargin) {
    const page_metrics landscape{600, 600, 6600, 5100};
    const int a = 80;
    const report_layout l = LayoutReport(landscape, a);
    EXPECT_LT(l.picture.width(), 6600 - 1500);
    EXPECT_NEAR(double(l.picture.width()) / l.picture.height(), 4.0 / 3.0, 0.01);
    EXPECT_EQ(l.size_y, l.picture.bottom() + 1);
    EXPECT_LE(l.print_time_y + a, 5100 - 600);
    EXPECT_GE(l.print_time_y + a, 5100 - 600 - 2);  // the box uses all the room there is
    // 20 units of gap are left; the picture stays nearly as wide as in portrait (3600).
    EXPECT_EQ(l.rule2_y - a - l.size_y, ReportUnits(kReportMinGap, 600));
    EXPECT_EQ(l.picture, QRect(600, 1457, 3489, 2617));

    // A page a little short of the full gap takes the full box and narrows the gap only.
    const page_metrics nearly{600, 600, 5100, 5860};
    const report_layout n = LayoutReport(nearly, a);
    EXPECT_EQ(n.picture, QRect(600, 1457, 3600, 2700));
    EXPECT_EQ(n.print_time_y + a, 5860 - 600);
    EXPECT_LT(n.rule2_y - a - n.size_y, ReportUnits(kReportGap, 600));

    const page_metrics tiny{600, 600, 6600, 2000};
    EXPECT_TRUE(LayoutReport(tiny, a).picture.isEmpty());
}

TEST(ReportLayoutTest, pictureKeepsItsProportionsCentredInTheBox) {
    const QRect box(600, 1457, 3600, 2700);
    const struct {
        QSize picture;
        QRect placed;
    } cases[] = {
        {{640, 480}, box},
        {{1280, 1024}, QRect(600 + 112, 1457, 3375, 2700)},  // 5:4: narrower
        {{720, 480}, QRect(600, 1457 + 150, 3600, 2400)},    // 3:2: lower
        {{320, 240}, box},
        {{16, 4096}, QRect(600 + 1794, 1457, 11, 2700)},
        {{4096, 1}, QRect(600, 1457 + 1349, 3600, 1)},  // never thinner than a pixel
        {{0, 480}, QRect()},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FitPicture(box, c.picture), c.placed)
            << c.picture.width() << "x" << c.picture.height();
    EXPECT_TRUE(FitPicture(QRect(), QSize(640, 480)).isEmpty());
}

TEST(ReportTextsTest, valuesAreFormattedAsOnTheReport) {
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    still_picture p = ReportPicture();
    const report_texts t = ReportTexts(p, QStringLiteral("Title"), kPrintTime, english);
    EXPECT_EQ(t.title, QStringLiteral("Title"));
    EXPECT_EQ(t.recording, QStringLiteral("- Recording Date : 1/31/2024 Wed 11:59:58 PM"));
    EXPECT_EQ(t.g_sensor, QStringLiteral("- G-Sensor : X=256.0   Y=0.0   Z=-256.0"));
    EXPECT_EQ(t.speed, QStringLiteral("- GPS Speed : 51.9km/h, 32.2m/h"));
    EXPECT_EQ(t.size, QStringLiteral("640 x 480 PIXEL"));
    EXPECT_EQ(t.print_time, QStringLiteral("2/5/2024 Mon  08:07:06 AM"));
}

TEST(ReportTextsTest, speedIsWholeKnotsAndNeverNegativeOrUnbounded) {
    const struct {
        double knots;
        const char* text;
    } cases[] = {
        {28.8, "- GPS Speed : 51.9km/h, 32.2m/h"},
        {1.9, "- GPS Speed : 1.9km/h, 1.2m/h"},
        {0.0, "- GPS Speed : 0.0km/h, 0.0m/h"},  // printed for any speed, 0 included
        {-12.5, "- GPS Speed : 0.0km/h, 0.0m/h"},
        {std::nan(""), "- GPS Speed : 0.0km/h, 0.0m/h"},
        {1e300, "- GPS Speed : 185200.0km/h, 115100.0m/h"},
    };
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    for (const auto& c : cases) {
        still_picture p = ReportPicture();
        p.speed_knots = c.knots;
        EXPECT_EQ(ReportTexts(p, QString(), kPrintTime, english).speed, QString::fromUtf8(c.text))
            << c.knots;
    }
}

TEST(ReportTextsTest, otherLocalesUseTheirPatterns) {
    const QLocale german(QLocale::German, QLocale::Germany);
    const report_texts t = ReportTexts(ReportPicture(), QStringLiteral("T"), kPrintTime, german);
    EXPECT_EQ(t.recording, QStringLiteral("- Recording Date : 31.01.2024 Mi. 23:59:58"));
}

}  // namespace
}  // namespace zeb
