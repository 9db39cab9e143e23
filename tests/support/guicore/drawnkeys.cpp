/*
 * Averages the mask positions of each key into one point, skipping positions that belong to no
 * key.
 */
#include "support/drawnkeys.h"

#include "vantel/keyinputfilter.h"

#include <QImage>

namespace nivra_test {

QHash<int, QPoint> drawnKeyCentres(const nivra_ui::KeyInputFilter& filter)
{
    QHash<int, QPoint> sums;
    QHash<int, int> counts;
    const QImage& mask = filter.keyMask();
    for (int y = 0; y < mask.height(); ++y)
        for (int x = 0; x < mask.width(); ++x)
            if (const int key = filter.keyAtMaskPosition(x, y); key != Qt::Key_unknown) {
                sums[key] += QPoint(x, y);
                ++counts[key];
            }
    QHash<int, QPoint> centres;
    // Never divides by 0, as a key in sums was counted too; (31, 44) over 2 positions gives (16,
    // 22), rounded.
    for (auto it = sums.cbegin(); it != sums.cend(); ++it)
        centres.insert(it.key(), it.value() / counts.value(it.key()));
    return centres;
}

} // namespace nivra_test
