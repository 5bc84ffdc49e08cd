#include "PointBuffer_p.h"

#include <cstdlib>
#include <limits>
#include <type_traits>

namespace plotbox {

namespace {

// Points are moved by realloc, which needs them to be plain bytes.
static_assert(std::is_trivially_copyable<QPointF>::value, "QPointF must be trivially copyable");

constexpr int minCapacity = 16;
// Sizes stay within int, as the drawing code counts points in int.
constexpr int maxCapacity = std::numeric_limits<int>::max() / 2;

} // namespace

PointBuffer::~PointBuffer()
{
    std::free(m_data);
}

bool PointBuffer::grow()
{
    if (m_capacity >= maxCapacity)
        return false;
    const int wanted = m_capacity < minCapacity ? minCapacity : m_capacity + m_capacity / 4;
    const int capacity = wanted > maxCapacity ? maxCapacity : wanted;
    void *data = std::realloc(m_data, size_t(capacity) * sizeof(QPointF));
    if (!data)
        return false;
    m_data = static_cast<QPointF *>(data);
    m_capacity = capacity;
    return true;
}

} // namespace plotbox
