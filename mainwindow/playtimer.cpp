/*
 * Counts a play time down with one single-shot timer and a flag that stays set from the timeout
 * until reset() clears it.
 */
#include "mainwindow/playtimer.h"

PlayTimer::PlayTimer(QObject *parent) : QObject(parent)
{
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &PlayTimer::end);
}

void PlayTimer::setMinutes(int minutes)
{
    m_minutes = minutes;
    reset();
}

void PlayTimer::keyTyped()
{
    // Keys during a running count must not restart it, or steady typing would postpone the end.
    if (m_minutes > 0 && !m_over && !m_timer.isActive())
        startNow();
}

void PlayTimer::startNow()
{
    reset();
    if (m_minutes > 0)
        m_timer.start(m_minute * m_minutes);
}

void PlayTimer::reset()
{
    m_timer.stop();
    if (m_over) {
        m_over = false;
        emit overEnded();
    }
}

void PlayTimer::end()
{
    m_over = true;
    emit over();
}
