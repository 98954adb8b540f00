// allocation_count.h: counts the allocations a stretch of code makes.
//
//     AllocationCount count;
//     ...                               // the code under watch
//     const unsigned long n = count.stop();
//
// allocation_count.cpp, linked into the program, sees every malloc, calloc, realloc,
// aligned allocation and operator new of the process, glibc's own calls among them:
// under AddressSanitizer through the sanitizer's allocator hooks, otherwise by replacing
// those functions with forwarders to glibc's allocator. Only the counting thread's
// allocations count. The Windows C library offers neither, so there ALLOCATIONS_COUNTED
// is false and every count is 0.
#pragma once

extern const bool ALLOCATIONS_COUNTED;

void startAllocationCount();
unsigned long stopAllocationCount();  // the allocations since the start; counting ends

// Counts the allocations made while it lives.
class AllocationCount {
public:
    AllocationCount() { startAllocationCount(); }
    ~AllocationCount() { stopAllocationCount(); }
    AllocationCount(const AllocationCount&) = delete;
    AllocationCount& operator=(const AllocationCount&) = delete;
    unsigned long stop() { return stopAllocationCount(); }
};
