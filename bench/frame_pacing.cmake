# Its allocations are counted by the tests' replaced operator new.
if(TARGET test_support_counting_allocator)
    tarnhold_bench(frame_pacing LIBS engine view_fixtures test_support_counting_allocator)
endif()
