// The options menu: updates, Bluetooth channels, language, theme, the capsule window, monitor diagnostics, licences.
import { ChevronDown, Languages, Laptop, Moon, Sun } from "lucide-react";
import { Button, Menu, MenuSection, MenuTrigger } from "react-aria-components";
import type { FloatingConfig } from "../../monitor";
import { useI18n, type LanguageCode } from "../../toolkit/i18n";
import type { ThemePreference } from "../../toolkit/theme";
import { MenuGroupTitle, MenuPopover, MenuRow, MenuSeparator } from "./menuParts";

type FloatingFlag = "alwaysOnTop" | "clickThrough" | "showTokens";

export interface OptionsMenuProps {
  open: boolean;
  onOpenChange: (open: boolean) => void;
  clientUpdate: boolean;
  firmwareMark: boolean;
  keypadConnected: boolean;
  rpcConnected: boolean;
  floatingSupported: boolean;
  monitorSupported: boolean;
  floatingConfig: FloatingConfig;
  themePreference: ThemePreference;
  onClientUpdate: () => void;
  onFirmwareUpdate: () => void;
  onBleProfiles: () => void;
  onLanguage: (lang: LanguageCode) => void;
  onTheme: (preference: ThemePreference) => void;
  onToggleFloating: (flag: FloatingFlag) => void;
  onResetFloatingPosition: () => void;
  onIntegrityCheck: () => void;
  onDiagnosticsExport: () => void;
  onLicenseNotice: () => void;
}

const LANGUAGES = [
  { id: "zh", label: "languageChinese" },
  { id: "en", label: "languageEnglish" },
] as const;

const THEMES = [
  { id: "system", label: "themeSystem", icon: <Laptop size={15} /> },
  { id: "light", label: "themeLight", icon: <Sun size={15} /> },
  { id: "dark", label: "themeDark", icon: <Moon size={15} /> },
] as const;

const FLOATING_FLAGS = [
  { id: "alwaysOnTop", label: "floatingAlwaysOnTop" },
  { id: "clickThrough", label: "floatingClickThrough" },
  { id: "showTokens", label: "floatingShowTokens" },
] as const;

export function OptionsMenu(props: OptionsMenuProps) {
  const { t, lang } = useI18n();
  return (
    <MenuTrigger isOpen={props.open} onOpenChange={props.onOpenChange}>
      <Button
        data-testid="options-menu"
        aria-label={t("optionsMenu")}
        className="flex h-8 items-center gap-1 rounded-lg px-2.5 text-sm text-base-content/80 outline-none hover:bg-base-200 focus-visible:ring-2 focus-visible:ring-primary data-[pressed]:bg-base-200"
      >
        <span className="max-[639px]:hidden">{t("optionsMenu")}</span>
        <ChevronDown aria-hidden size={15} className="text-base-content/55" />
      </Button>
      <MenuPopover testId="options-menu-popover">
        <Menu aria-label={t("optionsMenu")} className="outline-none">
          <MenuSection>
            <MenuRow id="clientUpdate" mark={props.clientUpdate} onAction={props.onClientUpdate}>
              {t("clientUpdate")}
            </MenuRow>
            <MenuRow
              id="firmwareUpdate"
              mark={props.firmwareMark}
              isDisabled={!props.keypadConnected}
              onAction={props.onFirmwareUpdate}
            >
              {t("firmwareUpdate")}
            </MenuRow>
          </MenuSection>
          {props.rpcConnected && (
            <>
              <MenuSeparator />
              <MenuSection>
                <MenuGroupTitle>{t("bleProfilesSection")}</MenuGroupTitle>
                <MenuRow id="bleProfilesName" onAction={props.onBleProfiles}>
                  {t("bleProfilesNameMenu")}
                </MenuRow>
                <MenuRow id="bleProfilesClear" onAction={props.onBleProfiles}>
                  {t("bleProfilesClearMenu")}
                </MenuRow>
              </MenuSection>
            </>
          )}
          <MenuSeparator />
          <MenuSection>
            <MenuGroupTitle>{t("language")}</MenuGroupTitle>
            {LANGUAGES.map((language) => (
              <MenuRow
                key={language.id}
                id={`language-${language.id}`}
                icon={<Languages size={15} />}
                checked={lang === language.id}
                onAction={() => props.onLanguage(language.id)}
              >
                {t(language.label)}
              </MenuRow>
            ))}
          </MenuSection>
          <MenuSeparator />
          <MenuSection>
            <MenuGroupTitle>{t("theme")}</MenuGroupTitle>
            {THEMES.map((theme) => (
              <MenuRow
                key={theme.id}
                id={`theme-${theme.id}`}
                icon={theme.icon}
                checked={props.themePreference === theme.id}
                onAction={() => props.onTheme(theme.id)}
              >
                {t(theme.label)}
              </MenuRow>
            ))}
          </MenuSection>
          {props.floatingSupported && (
            <>
              <MenuSeparator />
              <MenuSection>
                <MenuGroupTitle>{t("floatingSection")}</MenuGroupTitle>
                {FLOATING_FLAGS.map((flag) => (
                  <MenuRow
                    key={flag.id}
                    id={`floating-${flag.id}`}
                    checked={props.floatingConfig[flag.id]}
                    onAction={() => props.onToggleFloating(flag.id)}
                  >
                    {t(flag.label)}
                  </MenuRow>
                ))}
                <MenuRow id="floatingResetPosition" onAction={props.onResetFloatingPosition}>
                  {t("floatingResetPosition")}
                </MenuRow>
              </MenuSection>
            </>
          )}
          {props.monitorSupported && (
            <>
              <MenuSeparator />
              <MenuSection>
                <MenuGroupTitle>{t("advancedDiagnostics")}</MenuGroupTitle>
                <MenuRow id="monitorIntegrityCheck" onAction={props.onIntegrityCheck}>
                  {t("monitorIntegrityCheck")}
                </MenuRow>
                <MenuRow id="monitorDiagExport" onAction={props.onDiagnosticsExport}>
                  {t("monitorDiagExport")}
                </MenuRow>
              </MenuSection>
            </>
          )}
          <MenuSeparator />
          <MenuSection>
            <MenuRow id="licenseNotice" onAction={props.onLicenseNotice}>
              {t("licenseNotice")}
            </MenuRow>
          </MenuSection>
        </Menu>
      </MenuPopover>
    </MenuTrigger>
  );
}
