/*
 * Lets callers paint into an off-screen image, which the destructor copies to the target in one
 * draw.
 */
#include "controls/mem_dc.h"

#include <QPaintDevice>

#include "platform/jpg_resource.h"

namespace zeb {
namespace {

bool IsPrintDevice(const QPainter& target) {
    const QPaintDevice* device = target.device();
    return device &&
           (device->devType() == QInternal::Printer || device->devType() == QInternal::Picture);
}

}  // namespace

CMemDC::CMemDC(QPainter& target, const QRect& rect, start_with start, const QColor& fill)
    : m_target(target), m_rect(rect) {
    if (IsPrintDevice(target) || rect.isEmpty())
        return;
    const qreal ratio = DrawnDeviceRatio(target);
    // The image is sized in device pixels: 100 x 20 at ratio 1.5 becomes 150 x 30.
    m_image = QImage(rect.size() * ratio, QImage::Format_ARGB32_Premultiplied);
    m_image.setDevicePixelRatio(ratio);
    m_image.fill(start == start_with::fill ? fill : QColor(Qt::transparent));
    m_painter.emplace(&m_image);
    // Maps the rectangle's corner to the image's origin, so callers keep using target coordinates.
    m_painter->translate(-rect.topLeft());
    m_painter->setFont(target.font());
}

CMemDC::~CMemDC() {
    if (!m_painter)
        return;
    // Painting on the image must finish before it is drawn.
    m_painter->end();
    m_target.drawImage(m_rect.topLeft(), m_image);
}

}  // namespace zeb
