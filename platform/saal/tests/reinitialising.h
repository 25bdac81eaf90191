// Propagating threads that run while another thread initialises their satellites anew.
#pragma once

#include <atomic>
#include <thread>
#include <vector>

#include "saal_standin/saal.h"

// Runs propagate() over and over on `workers` threads, all started before another thread removes and initialises
// every key again `rounds` times, and until it has done so. Returns the re-initialisations that failed.
template <class Propagate>
int propagate_while_reinitialising(const std::vector<saal_key>& keys, int workers, int rounds, Propagate&& propagate) {
    std::atomic<int> started{0}, failures{0};
    std::atomic<bool> done{false};
    std::vector<std::thread> threads;
    for (int w = 0; w < workers; ++w)
        threads.emplace_back([&] {
            ++started;
            do propagate();
            while (!done);
        });
    std::thread reinit([&] {
        while (started < workers) std::this_thread::yield();
        for (int round = 0; round < rounds; ++round)
            for (saal_key key : keys)
                if (Sgp4RemoveSat(key) != 0 || Sgp4InitSat(key) != 0) ++failures;
        done = true;
    });
    reinit.join();
    for (auto& t : threads) t.join();
    return failures;
}
