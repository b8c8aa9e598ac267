/*
 * Converts between the history's milliseconds and seconds from its oldest moment, and lets the
 * user pick a span in those seconds. setKept supplies the limits, the list decides which spin
 * boxes are visible, and span reads the result.
 */
#include "view/spanchooser.h"

#include "link/receivedatafromserver.h"
#include "ui_spanchooser.h"

#include <algorithm>
#include <cmath>

namespace {

// These are the list's indexes, so they must follow the order of its entries.
enum Choice { AllKept, AroundShown, FromTo };

} // namespace

SpanChooser::Kept SpanChooser::keptBy(const ReceiveDataFromServer &link)
{
    const qint64 firstMs = link.history.firstMs();
    const qint64 lastMs = link.history.lastMs();
    // The scene's time is clamped into the history: for 10000 to 70000 ms and a scene at 90000,
    // both results are 60.
    return {(lastMs - firstMs) / 1000.0,
            (std::clamp(link.scene.nowMs(), firstMs, lastMs) - firstMs) / 1000.0};
}

qint64 SpanChooser::instantOf(const ReceiveDataFromServer &link, double seconds)
{
    return link.history.firstMs() + std::llround(seconds * 1000);
}

SpanChooser::SpanChooser(QWidget *parent)
    : QWidget(parent)
    , form(std::make_unique<Ui::SpanChooser>())
{
    form->setupUi(this);
    // A label naming the chooser as its buddy gives the keyboard to the list.
    setFocusProxy(form->spanBox);
    on_spanBox_currentIndexChanged(AllKept);
}

SpanChooser::~SpanChooser() = default;

void SpanChooser::setKept(double kept, double shown)
{
    keptSeconds = kept;
    shownSeconds = shown;
    for (QDoubleSpinBox *spin : {form->fromSpin, form->toSpin})
        spin->setRange(0, kept);
    // Set after the range, because a spin box clamps its value to the range it has.
    form->toSpin->setValue(kept);
}

SpanChooser::Span SpanChooser::span() const
{
    const double around = form->aroundSpin->value();
    switch (form->spanBox->currentIndex()) {
    case AroundShown:
        // Cut to what is kept: 10 seconds around second 5 of 60 gives 0 to 15.
        return {std::max(0.0, shownSeconds - around), std::min(keptSeconds, shownSeconds + around)};
    case FromTo:
        return {form->fromSpin->value(), form->toSpin->value()};
    default:
        return {0, keptSeconds};
    }
}

void SpanChooser::on_spanBox_currentIndexChanged(int index)
{
    form->aroundSpin->setVisible(index == AroundShown);
    form->fromSpin->setVisible(index == FromTo);
    form->toSpin->setVisible(index == FromTo);
}
