find_package(Imath CONFIG REQUIRED)
find_package(OpenEXR CONFIG REQUIRED)
set(ZN_BENCH_LIBS znutils_imageio OpenEXR::OpenEXR Imath::Imath)
