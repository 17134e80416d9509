// GpuTimer.cpp: a ring of timestamp query pairs.
#include "host/view/GpuTimer.h"

namespace vexa::view {

void GpuTimer::Create()
{
    // The first query name doubles as the created flag: all 2 * kRing names are generated in one
    // call, and 0 there means none exist yet.
    if (!queries_[0][0]) glGenQueries(kRing * 2, &queries_[0][0]);
}

void GpuTimer::Release()
{
    if (queries_[0][0]) glDeleteQueries(kRing * 2, &queries_[0][0]);
    for (auto& pair : queries_) pair[0] = pair[1] = 0;
    for (bool& p : pending_) p = false;
}

void GpuTimer::Begin()
{
    if (!queries_[0][0]) return;
    if (pending_[next_]) AverageMs();  // makes room; a slot still busy is simply reused
    glQueryCounter(queries_[next_][0], GL_TIMESTAMP);
}

void GpuTimer::End()
{
    if (!queries_[0][0]) return;
    glQueryCounter(queries_[next_][1], GL_TIMESTAMP);
    pending_[next_] = true;
    // Slots are used in turn, so after kRing calls to End next_ is back at 0 and the oldest pair
    // is the next one written.
    next_ = (next_ + 1) % kRing;
}

double GpuTimer::AverageMs()
{
    for (int i = 0; i < kRing; ++i) {
        if (!pending_[i]) continue;
        GLint ready = 0;
        glGetQueryObjectiv(queries_[i][1], GL_QUERY_RESULT_AVAILABLE, &ready);
        if (!ready) continue;
        GLuint64 begin = 0, end = 0;
        glGetQueryObjectui64v(queries_[i][0], GL_QUERY_RESULT, &begin);
        glGetQueryObjectui64v(queries_[i][1], GL_QUERY_RESULT, &end);
        pending_[i] = false;
        // Timestamps count nanoseconds, so end - begin of 2,500,000 adds 2.5 ms.
        sumMs_ += double(end - begin) / 1e6;
        // The very first result is shown on its own at once (count 1, averageMs_ was 0); results 2
        // to 29 leave it unchanged; the 30th replaces it with the mean of all 30 and the sum
        // restarts.
        if (++count_ == 30) {
            averageMs_ = sumMs_ / 30.0;
            sumMs_ = 0.0;
            count_ = 0;
        } else if (averageMs_ == 0.0) {
            averageMs_ = sumMs_ / count_;
        }
    }
    return averageMs_;
}

}  // namespace vexa::view
