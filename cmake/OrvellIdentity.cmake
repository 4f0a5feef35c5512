# The product's identity and the maker's addresses: every build-time setting that names
# Orvell or Tarnwick lives here, and only here.
set(ORVELL_PRODUCT_NAME       "Orvell")
set(ORVELL_MANUFACTURER       "Tarnwick")
set(ORVELL_MANUFACTURER_CODE  "Twka")
set(ORVELL_PLUGIN_CODE        "Orvl")
set(ORVELL_VERSION_TEXT       "3.0.0")    # also the project VERSION
set(ORVELL_BUILD_NUMBER_TEXT  "332")
set(ORVELL_MAKER_DOMAIN       "tarnwick.com")
set(ORVELL_EFFECT_ID          "com.tarnwick.Orvell")
set(ORVELL_LV2_URI            "https://www.tarnwick.com/plugins/orvell")
set(ORVELL_HOME_PAGE_URL      "https://www.tarnwick.com")
set(ORVELL_ACCOUNT_PAGE_URL   "https://www.tarnwick.com/account")
set(ORVELL_MANUAL_URL_PREFIX  "https://www.tarnwick.com/manuals/Tarnwick_")
