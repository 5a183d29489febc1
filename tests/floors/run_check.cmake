# cmake -DCHECK=<check_floors.cmake> -DSRC=<fixture src> -P run_check.cmake
cmake_minimum_required(VERSION 3.25)
include(${CHECK})
talvo_check_floors(${SRC})
