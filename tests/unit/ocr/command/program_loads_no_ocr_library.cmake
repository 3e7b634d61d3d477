# The program starts without the OCR stack: neither it nor any library it loads at start
# needs Tesseract, Leptonica, OpenCV, ImageMagick, OpenEXR, ONNX Runtime or the OpenMP
# runtime; the module does.
#   cmake -DPROGRAM=<quorlin> -DMODULE=<libquorlin-ocr.so> -P program_loads_no_ocr_library.cmake
set(ocr_libraries "libtesseract|liblept|libopencv|libMagickCore|libOpenEXR|libonnxruntime|libgomp")
foreach(file PROGRAM MODULE)
  execute_process(COMMAND ldd ${${file}} OUTPUT_VARIABLE loaded_${file} RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "ldd ${${file}} failed")
  endif()
endforeach()
string(REGEX MATCHALL "(${ocr_libraries})[^ \n]*" found "${loaded_PROGRAM}")
if(found)
  message(FATAL_ERROR "the program loads OCR libraries at start: ${found}")
endif()
# The check would pass on a list it cannot read; the module's list shows the names match.
if(NOT loaded_MODULE MATCHES "libtesseract" OR NOT loaded_MODULE MATCHES "libopencv_core"
   OR NOT loaded_MODULE MATCHES "libMagickCore" OR NOT loaded_MODULE MATCHES "libOpenEXR")
  message(FATAL_ERROR "the OCR module does not load the OCR libraries:\n${loaded_MODULE}")
endif()
