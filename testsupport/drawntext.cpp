#include "testsupport/drawntext.h"

#include <QFontMetricsF>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QTextItem>
#include <QWidget>

#include <algorithm>

namespace lftest {

namespace {

// A paint engine that draws nothing and keeps every run of text handed to
// it. Everything else a widget paints is dropped.
class RunRecorder : public QPaintEngine {
 public:
  explicit RunRecorder(std::vector<DrawnRun>* runs) : QPaintEngine(QPaintEngine::AllFeatures), runs_(runs) {}
  bool begin(QPaintDevice*) override { return true; }
  bool end() override { return true; }
  Type type() const override { return QPaintEngine::User; }
  void updateState(const QPaintEngineState&) override {}
  void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
  void drawTiledPixmap(const QRectF&, const QPixmap&, const QPointF&) override {}
  void drawImage(const QRectF&, const QImage&, const QRectF&, Qt::ImageConversionFlags) override {}
  void drawPath(const QPainterPath&) override {}
  void drawPolygon(const QPointF*, int, PolygonDrawMode) override {}
  void drawPolygon(const QPoint*, int, PolygonDrawMode) override {}
  void drawRects(const QRectF*, int) override {}
  void drawRects(const QRect*, int) override {}
  void drawLines(const QLineF*, int) override {}
  void drawLines(const QLine*, int) override {}
  void drawEllipse(const QRectF&) override {}
  void drawEllipse(const QRect&) override {}
  void drawPoints(const QPointF*, int) override {}
  void drawPoints(const QPoint*, int) override {}
  void drawTextItem(const QPointF& at, const QTextItem& item) override {
    // In the widget's own coordinates.
    QPainter* p = painter();
    const QTransform t = p->combinedTransform();
    DrawnRun run;
    run.text = item.text();
    run.box = t.mapRect(QRectF(at.x(), at.y() - item.ascent(), item.width(), item.ascent() + item.descent()));
    run.ink = run.box;
    if (!run.text.isEmpty()) {
      const QRectF glyphs = QFontMetricsF(item.font()).boundingRect(run.text);
      const QRectF across = t.mapRect(QRectF(at.x() + glyphs.left(), at.y() - item.ascent(), glyphs.width(),
                                             item.ascent() + item.descent()));
      run.ink.setLeft(std::max(run.box.left(), across.left()));
      run.ink.setRight(std::min(run.box.right(), across.right()));
    }
    if (p->hasClipping()) run.clip = t.mapRect(p->clipBoundingRect());
    runs_->push_back(run);
  }

 private:
  std::vector<DrawnRun>* runs_;
};

// The paint device a widget is rendered on to see its texts: as large as
// the widget and of its screen's resolution. On a scaled screen texts are
// laid out in the widget's own pixels and only then drawn larger: a
// device of scale 1 lays them out the same.
class RunDevice : public QPaintDevice {
 public:
  explicit RunDevice(const QWidget* w) : w_(w), engine_(&runs) {}
  ~RunDevice() override = default;
  QPaintEngine* paintEngine() const override { return &engine_; }
  std::vector<DrawnRun> runs;

 protected:
  int metric(PaintDeviceMetric m) const override {
    switch (m) {
      case PdmWidth: return w_->width();
      case PdmHeight: return w_->height();
      case PdmWidthMM: return w_->widthMM();
      case PdmHeightMM: return w_->heightMM();
      case PdmNumColors: return w_->colorCount();
      case PdmDepth: return w_->depth();
      case PdmDpiX: return w_->logicalDpiX();
      case PdmDpiY: return w_->logicalDpiY();
      case PdmPhysicalDpiX: return w_->physicalDpiX();
      case PdmPhysicalDpiY: return w_->physicalDpiY();
      case PdmDevicePixelRatio: return 1;
      case PdmDevicePixelRatioScaled: return qRound(devicePixelRatioFScale());
      default: return 0;
    }
  }

 private:
  const QWidget* w_;
  mutable RunRecorder engine_;
};

}  // namespace

std::vector<DrawnRun> drawn_runs(QWidget* w) {
  RunDevice device(w);
  w->render(&device, QPoint(), QRegion(), QWidget::RenderFlags());
  return std::move(device.runs);
}

bool has_elision_mark(const QString& run) {
  return run.contains(QChar(0x2026)) || run.contains(QLatin1String("..."));
}

}  // namespace lftest
