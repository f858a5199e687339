// The page-object wrappers a browser host has handed out, so that it can release their page
// objects when the plug-in shuts down, before the browser frees them.
#pragma once

#include <boost/shared_ptr.hpp>
#include <boost/weak_ptr.hpp>

#include <algorithm>
#include <mutex>
#include <vector>

namespace FB {

// Wrapper: a type with Release(), which lets go of the page object it holds.
template <typename Wrapper>
class RetainedObjects {
public:
    // Remembers a new wrapper, forgetting those that are gone already.
    void Add(const boost::shared_ptr<Wrapper>& wrapper)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_wrappers.erase(std::remove_if(m_wrappers.begin(), m_wrappers.end(),
                                        [](const boost::weak_ptr<Wrapper>& known) {
                                            return known.expired();
                                        }),
                         m_wrappers.end());
        m_wrappers.push_back(wrapper);
    }

    void ReleaseAll()
    {
        std::vector<boost::weak_ptr<Wrapper>> wrappers;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            wrappers.swap(m_wrappers);
        }
        // Releasing a page object may run the page's clean-up, which may drop more wrappers:
        // no lock here.
        for (const auto& known : wrappers) {
            if (boost::shared_ptr<Wrapper> wrapper = known.lock())
                wrapper->Release();
        }
    }

private:
    std::mutex m_mutex;
    std::vector<boost::weak_ptr<Wrapper>> m_wrappers;
};

} // namespace FB
