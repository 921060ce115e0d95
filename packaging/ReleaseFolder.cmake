# The release folder (cmake --build --preset release --target release): the per-user setup and
# the MSI from the mingw build, the .deb of this tree, their SHA-256 sums, winget's manifests and
# the AppStream screenshot, in release/<version>/. Build the release preset for the hardened .deb.
set(ZORVIK_WINDOWS_BUILD_DIR ${PROJECT_SOURCE_DIR}/build/mingw CACHE PATH
    "The mingw build whose setup and MSI a release publishes")
set(ZORVIK_DOWNLOAD_BASE_URL "https://${ZORVIK_MAKER_HOST}/desktop/releases" CACHE STRING
    "Where releases are published, each version in a folder of its own")
set(ZORVIK_WINGET_IDENTIFIER "quorin.Zorvik" CACHE STRING "The package's identifier in winget")
set(release_out ${PROJECT_BINARY_DIR}/release/${ZORVIK_VERSION})
add_custom_target(release
  COMMAND ${CMAKE_COMMAND} --build ${ZORVIK_WINDOWS_BUILD_DIR} --target zorvik_setup zorvik_msi
  COMMAND ${CMAKE_CPACK_COMMAND} -G DEB --config ${PROJECT_BINARY_DIR}/CPackConfig.cmake
          -B ${PROJECT_BINARY_DIR}/package
  COMMAND ${ZORVIK_PYTHON3} ${CMAKE_CURRENT_SOURCE_DIR}/release_folder.py --out ${release_out}
          --version ${ZORVIK_VERSION} --release-date ${ZORVIK_RELEASE_DATE}
          --identifier ${ZORVIK_WINGET_IDENTIFIER}
          --publisher ${ZORVIK_MAKER} --name ${ZORVIK_PRODUCT_NAME}
          --description "Desktop client of the Zorvik web application"
          --home https://${ZORVIK_MAKER_HOST}/
          --download-base ${ZORVIK_DOWNLOAD_BASE_URL}/${ZORVIK_VERSION}/
          --setup ${ZORVIK_WINDOWS_BUILD_DIR}/zorvik-${ZORVIK_VERSION}-setup.exe
          --msi ${ZORVIK_WINDOWS_BUILD_DIR}/zorvik-${ZORVIK_VERSION}.msi
          --deb ${PROJECT_BINARY_DIR}/package/${ZORVIK_DEB_FILE}
          --screenshot ${PROJECT_SOURCE_DIR}/artifacts/linux/screenshot.png
  DEPENDS zorvik zorvik_package_documents ${CMAKE_CURRENT_SOURCE_DIR}/release_folder.py
  WORKING_DIRECTORY ${PROJECT_BINARY_DIR}
  COMMENT "Release folder ${release_out}" VERBATIM)
