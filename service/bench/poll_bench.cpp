// Polls one route of a running service from concurrent pollers on keep-alive connections and prints
// requests per second and latency percentiles. Prints figures only; it asserts nothing.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include <httplib.h>

namespace {

// Latencies hold only answers with status 200, sorted ascending once poll returns; percentile and
// print rely on that order. The seconds are the measured time, not the requested one.
struct Run {
    std::vector<double> latencies_ms;
    std::size_t failures = 0;
    double seconds = 0;
};

// interval_ms 0: each poller sends its next request as soon as the answer came (saturation).
Run poll(int port, const std::string& path, int pollers, double seconds, int interval_ms) {
    using Clock = std::chrono::steady_clock;
    // Each poller appends to its own vector, so the threads need no lock; only the failure count
    // is shared, and it is atomic.
    std::vector<std::vector<double>> per_poller(static_cast<std::size_t>(pollers));
    std::atomic<std::size_t> failures{0};
    const auto start = Clock::now();
    const auto end = start + std::chrono::duration<double>(seconds);
    std::vector<std::thread> threads;
    threads.reserve(static_cast<std::size_t>(pollers));
    for (int i = 0; i < pollers; ++i) {
        threads.emplace_back([&, i] {
            httplib::Client client("127.0.0.1", port);
            client.set_keep_alive(true);
            // Staggers the first paced requests over one interval: with 500 ms and 8 pollers,
            // poller 3 starts 187 ms in. With interval 0 the offset is 0 and all start together.
            auto next = Clock::now() + std::chrono::milliseconds(interval_ms * i / std::max(pollers, 1));
            while (Clock::now() < end) {
                if (interval_ms > 0) std::this_thread::sleep_until(next);
                const auto sent = Clock::now();
                auto answer = client.Get(path.c_str());
                const auto received = Clock::now();
                // A missing answer, such as a refused connection, is tested first because it has
                // no status to read.
                if (!answer || answer->status != 200) {
                    ++failures;
                } else {
                    per_poller[static_cast<std::size_t>(i)].push_back(
                        std::chrono::duration<double, std::milli>(received - sent).count());
                }
                // Steps from the planned time, not from the answer, so slow answers do not shift
                // the schedule; a late poller finds its time past and sends at once.
                next += std::chrono::milliseconds(interval_ms);
            }
        });
    }
    for (auto& thread : threads) thread.join();
    Run run;
    // Taken after the joins, so it includes requests still under way when the end passed.
    run.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    for (auto& values : per_poller) run.latencies_ms.insert(run.latencies_ms.end(), values.begin(), values.end());
    std::sort(run.latencies_ms.begin(), run.latencies_ms.end());
    run.failures = failures;
    return run;
}

double percentile(const std::vector<double>& sorted, double p) {
    if (sorted.empty()) return 0;
    // Rounds to the nearest index without interpolating: 200 values at 0.99 give 197.01, so index
    // 197. The empty case must leave first, or size minus one would wrap around.
    const auto rank = static_cast<std::size_t>(std::lround(p * static_cast<double>(sorted.size() - 1)));
    return sorted[std::min(rank, sorted.size() - 1)];
}

void print(const char* label, const Run& run) {
    // The rate counts successful answers only; failures appear just in their own count.
    std::printf("%-34s %9.0f req/s  p50 %6.2f ms  p99 %6.2f ms  max %6.2f ms  (%zu answers, %zu failures)\n", label,
                static_cast<double>(run.latencies_ms.size()) / run.seconds, percentile(run.latencies_ms, 0.5),
                percentile(run.latencies_ms, 0.99), run.latencies_ms.empty() ? 0.0 : run.latencies_ms.back(),
                run.latencies_ms.size(), run.failures);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: velarin-service-bench <port> <path> <pollers> <seconds>\n");
        return 2;
    }
    const int port = std::atoi(argv[1]);
    const std::string path = argv[2];
    const int pollers = std::atoi(argv[3]);
    const double seconds = std::atof(argv[4]);
    std::printf("GET %s, %d concurrent pollers on keep-alive connections, %.0f s each\n", path.c_str(), pollers,
                seconds);
    // The paced run finishes before the saturated one starts, so neither loads the other's
    // figures.
    print("paced, one request per 500 ms each", poll(port, path, pollers, seconds, 500));
    print("saturated, back to back", poll(port, path, pollers, seconds, 0));
    return 0;
}
