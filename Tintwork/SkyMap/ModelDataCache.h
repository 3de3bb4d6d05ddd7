#pragma once
// A process-wide share of loaded model data by configuration. The cache
// holds weak references only: an object lives while some model holds it,
// and a request after the last holder let go loads it again. Loads run with
// no lock held; the first object stored for a configuration wins.

#include <unordered_map>
#include <utility>

#include "NorixLib/base/SharedPtr.h"
#include "NorixLib/thread/ReaderWriterLock.h"
#include "Tintwork/SkyMap/SkyDataFiles.h"

namespace Norix {

template <class Data>
class ModelDataCache {
public:
    using Configuration = typename Data::Configuration;
    using Locator = SkyDataFileResult (*)();

    explicit ModelDataCache(Locator locate = &Data::locateFile) : m_locate(locate) {
        m_entries.max_load_factor(1.0f);
        m_entries.rehash(8);
    }

    /// Never empty: a failed load still yields an object (Data's failure fill).
    SharedPtr<Data> getOrLoad(const Configuration& configuration) {
        return getOrLoadWith(configuration, [&] { return makeSharedPtr<Data>(configuration, m_locate()); });
    }

    /// getOrLoad with the loading step given; `load` runs outside the lock.
    template <class Load>
    SharedPtr<Data> getOrLoadWith(const Configuration& configuration, Load&& load) {
        {
            ReaderWriterLock::ReadGuard guard(m_lock);
            const auto found = m_entries.find(configuration);
            if (found != m_entries.end()) {
                if (SharedPtr<Data> live = found->second.lock()) {
                    return live;
                }
            }
        }
        SharedPtr<Data> loaded = load();
        ReaderWriterLock::WriteGuard guard(m_lock);
        WeakPtr<Data>& entry = m_entries[configuration];
        if (SharedPtr<Data> stored = entry.lock()) {
            return stored;
        }
        entry = loaded;
        return loaded;
    }

private:
    struct Hash {
        size_t operator()(const Configuration& configuration) const noexcept { return configuration.hash(); }
    };

    Locator m_locate;
    ReaderWriterLock m_lock;
    std::unordered_map<Configuration, WeakPtr<Data>, Hash> m_entries;
};

} // namespace Norix
