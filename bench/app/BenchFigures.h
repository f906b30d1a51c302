// What the app kit's benchmarks share: timing, and the best and the median of
// the times of several rounds.
#pragma once

#include <algorithm>
#include <chrono>
#include <vector>

namespace app_bench {

inline double seconds_since(std::chrono::steady_clock::time_point start)
{
	return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

struct Figures
{
	double best;   // the shortest time
	double median; // the middle one
};

inline Figures figures(std::vector<double> times)
{
	std::sort(times.begin(), times.end());
	return Figures{times.front(), times[times.size() / 2]};
}

} // namespace app_bench
