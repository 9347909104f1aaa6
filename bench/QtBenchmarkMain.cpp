#include <QCoreApplication>
#include <benchmark/benchmark.h>

// The main of the benchmarks of services: the application object gives them a main thread with an event
// loop to report to.
int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
