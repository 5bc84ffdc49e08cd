# cmake -DBUILD_DIR=... -DHOST_SOURCE_DIR=... -DWORK_DIR=... -DPACKAGES=A,B -P InstallAndBuildHost.cmake

function(run)
    execute_process(COMMAND ${ARGN} RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
    if(NOT result EQUAL 0)
        message(FATAL_ERROR "Command failed (${result}): ${ARGN}\n${output}")
    endif()
endfunction()

file(REMOVE_RECURSE ${WORK_DIR})
set(prefix ${WORK_DIR}/prefix)
run(${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix})

string(REPLACE "," ";" packages "${PACKAGES}")
run(${CMAKE_COMMAND} -S ${HOST_SOURCE_DIR} -B ${WORK_DIR}/host -G Ninja
    -DCMAKE_BUILD_TYPE=Debug
    "-DCMAKE_PREFIX_PATH=${prefix}"
    "-DQt5_DIR=${QT_DIR}"
    "-DCMAKE_CXX_FLAGS=${HOST_FLAGS}"
    "-DHOST_PACKAGES=${PACKAGES}")
run(${CMAKE_COMMAND} --build ${WORK_DIR}/host)

foreach(package ${packages})
    run(${WORK_DIR}/host/host_${package})
    message(STATUS "host_${package}: built against the installed ${package} and ran")
endforeach()
