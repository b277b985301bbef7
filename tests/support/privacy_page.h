#pragma once
// A settings page as a screen shows it, with one planted item of every
// sensitive kind and a phrase, in type of 16 to 28 pixels: a dark title bar,
// a white card on a light grey page and a dark panel with light text inside
// it. The page below the title bar is scrolled up by `scroll` pixels.

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QString>

#include <vector>

namespace quorbel::test {

struct PlantedLine {
    const char* text;
    int px;
};

// Every line of the page, in order; the dark panel's line last.
inline const std::vector<PlantedLine>& privacyPageLines()
{
    static const std::vector<PlantedLine> lines {
        {"Profile and billing", 26},
        {"Contact: jane.doe@example.com", 18},
        {"Phone (415) 555-0167", 20},
        {"Card 4111 1111 1111 1111", 22},
        {"Cloud key AKIAIOSFODNN7EXAMPLE", 16},
        {"Payments sk_live_51HxY2eKq8Zt7vW3pLm9aB", 24},
        {"Project Falcon launch plan", 28},
        {"Notes for the review meeting", 18},
        {"Backup address ops.team@example.org", 20},
    };
    return lines;
}

inline QImage privacyPage(int width, int height, int scroll)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(QColor(246, 246, 246));
    QPainter p(&image);
    p.setRenderHint(QPainter::TextAntialiasing);
    const int bar = 44;
    p.fillRect(QRect(0, 0, width, bar), QColor(40, 44, 52));
    QFont font("DejaVu Sans");
    font.setPixelSize(16);
    p.setFont(font);
    p.setPen(QColor(220, 220, 220));
    p.drawText(QRect(16, 0, width - 32, bar), Qt::AlignVCenter, QStringLiteral("Settings"));

    p.setClipRect(QRect(0, bar, width, height - bar));
    const auto& lines = privacyPageLines();
    const int left = width / 8;
    int y = bar + 60 - scroll;
    p.fillRect(QRect(left - 30, y - 30, width * 3 / 4, 60 * static_cast<int>(lines.size()) + 20), Qt::white);
    for (size_t i = 0; i < lines.size(); ++i) {
        const bool panel = i + 1 == lines.size();
        if (panel)
            p.fillRect(QRect(left - 16, y - 10, width / 2, 56), QColor(34, 38, 46));
        font.setPixelSize(lines[i].px);
        p.setFont(font);
        p.setPen(panel ? QColor(230, 232, 236) : QColor(28, 28, 30));
        p.drawText(QPoint(left, y + lines[i].px + 4), QString::fromUtf8(lines[i].text));
        y += 60;
    }
    return image;
}

} // namespace quorbel::test
