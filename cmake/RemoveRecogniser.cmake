# Removes what the recogniser's copy step put into DIR (libexec/quillvoce of the build tree): whisper-cli,
# its libraries, processor variants and Vulkan backend; the build's own programs there are kept.
file(GLOB recogniser_files ${DIR}/whisper-cli ${DIR}/*.so ${DIR}/*.so.*)
if(recogniser_files)
  file(REMOVE ${recogniser_files})
endif()
