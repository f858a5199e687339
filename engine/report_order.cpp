#include "engine/report_order.h"

#include <condition_variable>
#include <mutex>
#include <set>

namespace {

struct ReportOrder {
    std::mutex guard;
    std::condition_variable released;
    ReportPlace taken = 0;
    // The first place whose report has not been made yet.
    ReportPlace next = 0;
    // Places after `next` released out of order (a report whose thread never started).
    std::set<ReportPlace> releasedAhead;
};

ReportOrder& Order()
{
    static ReportOrder order;
    return order;
}

} // namespace

ReportPlace TakeReportPlace()
{
    ReportOrder& order = Order();
    std::lock_guard<std::mutex> hold(order.guard);
    return order.taken++;
}

void WaitForReportPlace(ReportPlace place)
{
    ReportOrder& order = Order();
    std::unique_lock<std::mutex> hold(order.guard);
    order.released.wait(hold, [&] { return order.next == place; });
}

void ReleaseReportPlace(ReportPlace place)
{
    ReportOrder& order = Order();
    {
        std::lock_guard<std::mutex> hold(order.guard);
        if (place != order.next) {
            order.releasedAhead.insert(place);
            return;
        }
        ++order.next;
        while (order.releasedAhead.erase(order.next) > 0)
            ++order.next;
    }
    order.released.notify_all();
}
