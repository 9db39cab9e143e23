/*
 * Keeps the last calibration point as one text behind a mutex, next to a page showing a fixed
 * title. The text is static, so all pages share it and it outlives them.
 */
#include "vantel/touchscreencalibrationpage.h"

#include <QLabel>
#include <QMutex>
#include <QMutexLocker>
#include <QVBoxLayout>

namespace nivra_ui {

const char* const TouchScreenCalibrationPage::NO_DATA = "-1,-1,-1,-1";

namespace {

QMutex& dataMutex()
{
    static QMutex mutex;
    return mutex;
}

QString& calibrationText()
{
    // Made on first use with the no-data text, so reading works even before start(). Callers must
    // hold dataMutex().
    static QString text = QString::fromLatin1(TouchScreenCalibrationPage::NO_DATA);
    return text;
}

} // namespace

TouchScreenCalibrationPage::TouchScreenCalibrationPage(QWidget* parent) : QWidget(parent), m_text(new QLabel(this))
{
    setObjectName(QStringLiteral("TouchScreenCalibrationPage"));
    auto* column = new QVBoxLayout(this);
    m_text->setAlignment(Qt::AlignCenter);
    m_text->setText(QStringLiteral("Touch screen calibration"));
    column->addWidget(m_text);
}

TouchScreenCalibrationPage::~TouchScreenCalibrationPage() = default;

void TouchScreenCalibrationPage::start()
{
    QMutexLocker locker(&dataMutex());
    calibrationText() = QString::fromLatin1(NO_DATA);
}

QString TouchScreenCalibrationPage::getCalibrationData()
{
    // The returned copy is made while the lock is still held.
    QMutexLocker locker(&dataMutex());
    return calibrationText();
}

void TouchScreenCalibrationPage::setCalibrationData(int status, int point, int rawX, int rawY)
{
    QMutexLocker locker(&dataMutex());
    // Status 0, point 2 and raw values 512 and 300 give "0,2,512,300".
    calibrationText() = QStringLiteral("%1,%2,%3,%4").arg(status).arg(point).arg(rawX).arg(rawY);
}

} // namespace nivra_ui
