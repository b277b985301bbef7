#pragma once
// How many processors this process may run on. std::thread::hardware_concurrency()
// counts every processor of the machine, even when the process is confined to
// a few (taskset, cpusets of containers); thread pools sized by it then crowd
// the cores they really have.

namespace quorbel::av {

// The processors in this process's affinity mask (at least 1). Read once.
int availableCpuCount();

} // namespace quorbel::av
