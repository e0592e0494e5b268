# Runs `contact_sheet --grab` into SCREENSHOT and checks that the picture is not blank: the
# window background at a corner and the lit segment colour somewhere (read with ImageMagick).
file(REMOVE "${SCREENSHOT}")
execute_process(COMMAND "${SHEET}" --grab "${SCREENSHOT}" RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "contact_sheet --grab failed (${rc})")
endif()
execute_process(COMMAND convert "${SCREENSHOT}" -format "%[hex:p{2,2}]" info:
  OUTPUT_VARIABLE corner RESULT_VARIABLE rc)
if(NOT rc EQUAL 0 OR NOT corner MATCHES "^23212B")
  message(FATAL_ERROR "the corner is not the window background #23212b: '${corner}'")
endif()
execute_process(COMMAND convert "${SCREENSHOT}" -alpha off -fill black +opaque "#54CD7A" -fill white -opaque "#54CD7A"
  -format "%[fx:mean*w*h]" info: OUTPUT_VARIABLE lit RESULT_VARIABLE rc)
if(NOT rc EQUAL 0 OR lit LESS 50)
  message(FATAL_ERROR "too few pixels of the lit colour #54cd7a: '${lit}'")
endif()
message(STATUS "${SCREENSHOT}: corner ${corner}, ${lit} pixels of #54cd7a")
