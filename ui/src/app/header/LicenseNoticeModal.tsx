// Place of the licence notice dialog, which is built separately.
export interface LicenseNoticeModalProps {
  open: boolean;
  onClose: () => void;
}

export function LicenseNoticeModal(_props: LicenseNoticeModalProps) {
  return null;
}
