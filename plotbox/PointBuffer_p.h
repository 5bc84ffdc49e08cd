#ifndef PLOTBOX_POINTBUFFER_P_H
#define PLOTBOX_POINTBUFFER_P_H

#include <QPointF>

#include <new>

namespace plotbox {

/*
    The points of a series, contiguous, in the order added.

    Grows by a quarter with realloc, which for large buffers remaps pages
    instead of copying them: adding millions of points stays cheap and the
    slack stays below 25 %, where a doubling vector can waste half.
*/
class PointBuffer
{
public:
    PointBuffer() = default;
    ~PointBuffer();
    PointBuffer(const PointBuffer &) = delete;
    PointBuffer &operator=(const PointBuffer &) = delete;

    // Returns false, keeping everything as it was, when memory runs out or
    // the buffer is full.
    bool append(const QPointF &point)
    {
        if (m_size == m_capacity && !grow())
            return false;
        new (m_data + m_size) QPointF(point);
        ++m_size;
        return true;
    }

    int size() const { return m_size; }
    bool isEmpty() const { return m_size == 0; }
    const QPointF *constData() const { return m_data; }
    const QPointF &last() const { return m_data[m_size - 1]; }
    const QPointF *begin() const { return m_data; }
    const QPointF *end() const { return m_data + m_size; }

private:
    bool grow();

    QPointF *m_data = nullptr;
    int m_size = 0;
    int m_capacity = 0;
};

} // namespace plotbox

#endif
